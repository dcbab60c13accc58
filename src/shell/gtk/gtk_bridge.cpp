#include "shell/bridge.h"
#include "shell/gtk/gtk_dialogs.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/web_content.h"

namespace orvane::shell::gtk {

WebKitUserContentManager* GtkShellApp::make_user_content() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string facility_scripts;
  // Each facility's script in a block of its own, so their names never collide.
  for (auto& plugin : description_.plugins)
    if (std::string script = plugin->page_script(); !script.empty())
      facility_scripts += "{\n" + script + "\n}\n";

  // Top frame only, and only in the program's own pages: a hosted page, or a frame inside any
  // page, holds no channel at all, whatever it does.
  const std::string own_pages = std::string(LOCAL_ORIGIN) + "/*";
  const char* const allowed[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* page =
      webkit_user_script_new(bridge_page_script(bridge_channel_, facility_scripts).c_str(),
                             WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  WebKitUserScript* relay = webkit_user_script_new_for_world(
      bridge_relay_script(bridge_key_, bridge_channel_).c_str(),
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      BRIDGE_WORLD, allowed, nullptr);
  // The relay goes first so that it listens before the page's world can call.
  webkit_user_content_manager_add_script(content, relay);
  webkit_user_content_manager_add_script(content, page);
  webkit_user_script_unref(relay);
  webkit_user_script_unref(page);

  webkit_user_content_manager_register_script_message_handler_with_reply(content, BRIDGE_HANDLER,
                                                                         BRIDGE_WORLD);
  g_signal_connect(content,
                   (std::string("script-message-with-reply-received::") + BRIDGE_HANDLER).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager* ucm, JSCValue* message,
                                  WebKitScriptMessageReply* reply, gpointer self) -> gboolean {
                     static_cast<GtkShellApp*>(self)->page_message(ucm, message, reply);
                     return TRUE;
                   }),
                   this);
  return content;
}

void GtkShellApp::page_message(WebKitUserContentManager* content, JSCValue* message,
                               WebKitScriptMessageReply* reply) {
  // The reply may come after a dialog closes; whatever happens it is sent exactly once.
  webkit_script_message_reply_ref(reply);
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  auto send = [reply, context](Result<Json> result) {
    if (result) {
      // Invalid UTF-8 in a result is replaced rather than thrown about.
      JSCValue* value = jsc_value_new_from_json(
          context, result->dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(reply, result.error().message.c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  };

  GtkShellWindow* caller = nullptr;
  for (auto& [label, window] : windows_)
    if (window->web_view() &&
        webkit_web_view_get_user_content_manager(window->web_view()) == content)
      caller = window.get();
  if (!caller) return send(Error{"the calling window is gone"});
  if (!jsc_value_is_string(message)) return send(Error{"payload is not JSON"});
  char* text = jsc_value_to_string(message);
  std::string json = text ? text : "";
  g_free(text);
  handle_page_call(*this, *caller, json, bridge_key_, std::move(send));
}

void GtkShellApp::show_message(Window* parent, MessageDialogSpec spec,
                               std::function<void(std::string)> done) {
  auto* owner = static_cast<GtkShellWindow*>(parent);
  const std::string title = spec.title.empty() ? context_.config.package.name : spec.title;
  show_message_dialog(owner ? owner->gtk_window() : nullptr, title, std::move(spec),
                      std::move(done));
}

void GtkShellApp::show_file_dialog(
    Window* parent, FileDialogSpec spec,
    std::function<void(std::optional<std::vector<std::string>>)> done) {
  auto* owner = static_cast<GtkShellWindow*>(parent);
  gtk::show_file_dialog(owner ? owner->gtk_window() : nullptr, std::move(spec), std::move(done));
}

Result<void> GtkShellApp::reveal_item(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec || !std::filesystem::exists(absolute, ec)) return Error{"no such file: " + path.string()};
  // The folder holding the item, in the user's file manager.
  std::filesystem::path folder =
      std::filesystem::is_directory(absolute, ec) ? absolute : absolute.parent_path();
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  if (!uri) return Error{"cannot name " + folder.string() + " as a URI"};
  Result<void> opened = open_url(uri);
  g_free(uri);
  return opened;
}

}  // namespace orvane::shell::gtk
