// The web view's context menu, fitted to a program of one window without developer tools: what
// would open a second window becomes one "Open Link in Browser", and nothing offers to inspect
// the page. Everything else the engine offers (copying, pasting, spelling, media) stays.

#include "shell/gtk/gtk_context_menu.h"

#include <optional>
#include <string>
#include <vector>

#include "shell/context_menu.h"
#include "shell/gtk/gtk_app.h"
#include "shell/recovery.h"

namespace orvane::shell::gtk {
namespace {

// What each of the engine's items is to the program's menu.
ContextItem kind_of(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return ContextItem::separator;
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      return ContextItem::open_link_in_new_window;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return ContextItem::left_out;
    default:
      return ContextItem::other;
  }
}

// The application outlives every menu and its actions.
void on_activate(GSimpleAction*, GVariant* link, gpointer app) {
  // The user asked for exactly this; nothing more to say if no browser takes it.
  (void)static_cast<GtkShellApp*>(app)->open_url(g_variant_get_string(link, nullptr));
}

// A full reference, whether the item came from the menu or was made here.
WebKitContextMenuItem* open_in_browser_item(GtkShellApp& app, const std::string& url) {
  GSimpleAction* action = g_simple_action_new("open-link-in-browser", G_VARIANT_TYPE_STRING);
  g_signal_connect(action, "activate", G_CALLBACK(on_activate), &app);
  WebKitContextMenuItem* item = webkit_context_menu_item_new_from_gaction(
      G_ACTION(action), "Open Link in _Browser", g_variant_new_string(url.c_str()));
  g_object_unref(action);
  return WEBKIT_CONTEXT_MENU_ITEM(g_object_ref_sink(item));
}

}  // namespace

bool shape_context_menu(GtkShellApp& app, WebKitContextMenu* menu, WebKitHitTestResult* hit) {
  std::optional<std::string> link;
  if (webkit_hit_test_result_context_is_link(hit))
    if (const char* uri = webkit_hit_test_result_get_link_uri(hit)) link = link_for_browser(uri);

  std::vector<WebKitContextMenuItem*> engine;
  std::vector<ContextItem> kinds;
  for (GList* entry = webkit_context_menu_get_items(menu); entry; entry = entry->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(entry->data);
    // Held: the menu lets go of its items when it is emptied below.
    engine.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)));
    kinds.push_back(kind_of(item));
  }
  const std::vector<ContextMenuEntry> shown = fit_context_menu(kinds, link.has_value());

  webkit_context_menu_remove_all(menu);
  for (const ContextMenuEntry& entry : shown) {
    WebKitContextMenuItem* item =
        entry.engine_item ? WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(engine[*entry.engine_item]))
                          : open_in_browser_item(app, *link);
    webkit_context_menu_append(menu, item);
    g_object_unref(item);
  }
  for (WebKitContextMenuItem* item : engine) g_object_unref(item);
  // Nothing left to offer: no menu at all rather than an empty one.
  return shown.empty();
}

}  // namespace orvane::shell::gtk
