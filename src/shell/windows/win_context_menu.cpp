// The web view's context menu on this system, fitted by the same rule as on the other backend
// (shell/context_menu.h): what would open a second window becomes one "Open Link in Browser",
// and nothing offers to inspect the page. The engine names its items by their English label in
// lower camel case ("openLinkInNewWindow", "inspectElement"); the program goes by those names,
// never by the labels, which follow the user's language.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/context_menu.h"
#include "shell/recovery.h"
#include "shell/windows/win_app.h"
#include "shell/windows/win_web_view.h"

namespace orvane::shell::windows {

namespace {

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

ContextItem kind_of(ICoreWebView2ContextMenuItem* item) {
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
  item->get_Kind(&kind);
  if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) return ContextItem::separator;
  LPWSTR raw = nullptr;
  item->get_Name(&raw);
  const std::string name = take_text(raw);
  if (name == "openLinkInNewWindow" || name == "openLinkInNewTab")
    return ContextItem::open_link_in_new_window;
  // Whatever the engine opens in a new window or tab of its own (an image, a frame, a video or
  // audio), by the same naming, would get a window the program never opens.
  if (name == "inspectElement" || (name.rfind("open", 0) == 0 &&
                                   (ends_with(name, "InNewWindow") || ends_with(name, "InNewTab"))))
    return ContextItem::left_out;
  return ContextItem::other;
}

}  // namespace

void WinShellWebView::attach_context_menu() {
  auto view11 = query<ICoreWebView2_11>(view_, IID_ICoreWebView2_11);
  if (!view11) return;
  using Requested = Handler<ICoreWebView2ContextMenuRequestedEventHandler, ICoreWebView2*,
                            ICoreWebView2ContextMenuRequestedEventArgs*>;
  auto alive = alive_;
  EventRegistrationToken token{};
  if (SUCCEEDED(view11->add_ContextMenuRequested(
          Requested::make(IID_ICoreWebView2ContextMenuRequestedEventHandler,
                          [alive](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* a) {
                            return *alive ? (*alive)->context_menu_requested(a) : S_OK;
                          })
              .Get(),
          &token)))
    context_menu_token_ = token;
}

void WinShellWebView::release_context_menu() {
  forget_browser_item();
  if (!context_menu_token_) return;
  if (auto view11 = query<ICoreWebView2_11>(view_, IID_ICoreWebView2_11))
    view11->remove_ContextMenuRequested(*context_menu_token_);
  context_menu_token_.reset();
}

void WinShellWebView::forget_browser_item() {
  if (browser_item_) browser_item_->remove_CustomItemSelected(browser_item_token_);
  browser_item_.Reset();
}

// The program's item for a link: made anew for each menu, with the link it was made for. The
// engine raises its selection on the item itself.
ComPtr<ICoreWebView2ContextMenuItem> WinShellWebView::make_browser_item(const std::string& link) {
  auto environment9 = query<ICoreWebView2Environment9>(environment_, IID_ICoreWebView2Environment9);
  ComPtr<ICoreWebView2ContextMenuItem> item;
  if (!environment9 ||
      FAILED(environment9->CreateContextMenuItem(
          L"Open Link in &Browser", nullptr, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND, &item)) ||
      !item)
    return nullptr;
  using Selected = Handler<ICoreWebView2CustomItemSelectedEventHandler,
                           ICoreWebView2ContextMenuItem*, IUnknown*>;
  WinShellApp* app = &app_;
  EventRegistrationToken token{};
  if (FAILED(item->add_CustomItemSelected(
          Selected::make(IID_ICoreWebView2CustomItemSelectedEventHandler,
                         [app, link](ICoreWebView2ContextMenuItem*, IUnknown*) {
                           // Not inside the engine's event: the browser starts meanwhile. The
                           // user asked for exactly this; nothing more to say if no browser
                           // takes it.
                           app->post([app, link] { (void)app->open_url(link); });
                           return S_OK;
                         })
              .Get(),
          &token)))
    return nullptr;
  browser_item_ = item;
  browser_item_token_ = token;
  return item;
}

HRESULT WinShellWebView::context_menu_requested(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  // The previous menu is over, whatever was chosen in it.
  forget_browser_item();
  ComPtr<ICoreWebView2ContextMenuItemCollection> items;
  if (FAILED(args->get_MenuItems(&items)) || !items) return S_OK;
  std::optional<std::string> link;
  ComPtr<ICoreWebView2ContextMenuTarget> target;
  BOOL has_link = FALSE;
  if (SUCCEEDED(args->get_ContextMenuTarget(&target)) && target &&
      SUCCEEDED(target->get_HasLinkUri(&has_link)) && has_link) {
    LPWSTR raw = nullptr;
    if (SUCCEEDED(target->get_LinkUri(&raw))) link = link_for_browser(take_text(raw));
  }

  UINT32 count = 0;
  items->get_Count(&count);
  std::vector<ComPtr<ICoreWebView2ContextMenuItem>> engine;
  std::vector<ContextItem> kinds;
  for (UINT32 i = 0; i < count; ++i) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    if (FAILED(items->GetValueAtIndex(i, &item)) || !item) return S_OK;
    kinds.push_back(kind_of(item.Get()));
    engine.push_back(std::move(item));
  }
  ComPtr<ICoreWebView2ContextMenuItem> browser = link ? make_browser_item(*link) : nullptr;
  const std::vector<ContextMenuEntry> shown = fit_context_menu(kinds, browser != nullptr);

  // The menu is the engine's collection, rewritten in the order decided.
  for (UINT32 i = count; i > 0; --i) items->RemoveValueAtIndex(i - 1);
  UINT32 at = 0;
  for (const ContextMenuEntry& entry : shown)
    if (SUCCEEDED(items->InsertValueAtIndex(
            at, entry.engine_item ? engine[*entry.engine_item].Get() : browser.Get())))
      ++at;
  // Nothing left to offer: no menu at all rather than an empty one.
  if (shown.empty()) args->put_Handled(TRUE);
  return S_OK;
}

}  // namespace orvane::shell::windows
