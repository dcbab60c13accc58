// Tab between the page and the host bar. The page's own Tab runs inside the engine, which says
// when the focus is to leave it (MoveFocusRequested); the bar's button gives it back with the
// direction it came, so that the page goes on from its first element, or back from its last.

#include "shell/windows/win_web_view.h"
#include "shell/windows/win_window.h"

namespace orvane::shell::windows {

void WinShellWebView::attach_focus() {
  if (!controller_) return;
  using Requested = Handler<ICoreWebView2MoveFocusRequestedEventHandler, ICoreWebView2Controller*,
                            ICoreWebView2MoveFocusRequestedEventArgs*>;
  auto alive = alive_;
  EventRegistrationToken token{};
  if (SUCCEEDED(controller_->add_MoveFocusRequested(
          Requested::make(
              IID_ICoreWebView2MoveFocusRequestedEventHandler,
              [alive](ICoreWebView2Controller*, ICoreWebView2MoveFocusRequestedEventArgs* a) {
                return *alive ? (*alive)->move_focus_requested(a) : S_OK;
              })
              .Get(),
          &token)))
    move_focus_token_ = token;
}

void WinShellWebView::release_focus() {
  if (move_focus_token_ && controller_) controller_->remove_MoveFocusRequested(*move_focus_token_);
  move_focus_token_.reset();
}

HRESULT WinShellWebView::move_focus_requested(ICoreWebView2MoveFocusRequestedEventArgs* args) {
  COREWEBVIEW2_MOVE_FOCUS_REASON reason = COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC;
  args->get_Reason(&reason);
  if (reason != COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT &&
      reason != COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS)
    return S_OK;
  // The bar is the one other stop of the window, before the page and after it. Without a bar
  // the engine keeps the focus going round the page.
  if (window_.focus_host_bar()) args->put_Handled(TRUE);
  return S_OK;
}

}  // namespace orvane::shell::windows
