#include "shell/gtk/gtk_bridge.h"

#include <utility>

#include "shell/bridge.h"
#include "shell/bridge_message.h"
#include "shell/gtk/gtk_app.h"
#include "shell/web_content.h"

namespace orvane::shell::gtk {

PageBridge::PageBridge(GtkShellApp& app)
    : app_(app), key_(random_key()), channel_(random_key().substr(0, 24)) {}

WebKitUserContentManager* PageBridge::make_user_content(
    const std::vector<std::unique_ptr<Plugin>>& plugins) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();

  // Top frame only, and only in the program's own pages: a hosted page, or a frame inside any
  // page, holds no channel at all, whatever it does.
  const std::string own_pages = std::string(LOCAL_ORIGIN) + "/*";
  const char* const allowed[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* page =
      webkit_user_script_new(bridge_page_script(channel_, facility_scripts(plugins)).c_str(),
                             WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  WebKitUserScript* relay = webkit_user_script_new_for_world(
      bridge_relay_script(key_, channel_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, BRIDGE_WORLD, allowed, nullptr);
  // The relay goes first so that it listens before the page's world can call.
  webkit_user_content_manager_add_script(content, relay);
  webkit_user_content_manager_add_script(content, page);
  webkit_user_script_unref(relay);
  webkit_user_script_unref(page);

  webkit_user_content_manager_register_script_message_handler_with_reply(content, BRIDGE_HANDLER,
                                                                         BRIDGE_WORLD);
  // The application, which owns this object, outlives its windows and so every page that calls.
  g_signal_connect(content,
                   (std::string("script-message-with-reply-received::") + BRIDGE_HANDLER).c_str(),
                   G_CALLBACK(on_script_message_with_reply_received), this);
  return content;
}

gboolean PageBridge::on_script_message_with_reply_received(WebKitUserContentManager* content,
                                                           JSCValue* message,
                                                           WebKitScriptMessageReply* reply,
                                                           gpointer self) {
  static_cast<PageBridge*>(self)->page_message(content, message, reply);
  return TRUE;
}

void PageBridge::page_message(WebKitUserContentManager* content, JSCValue* message,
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

  GtkShellWindow* caller = app_.window_for_content(content);
  if (!caller) return send(Error{"the calling window is gone"});
  if (!jsc_value_is_string(message)) return send(Error{"payload is not JSON"});
  char* text = jsc_value_to_string(message);
  std::string json = text ? text : "";
  g_free(text);
  handle_page_call(app_, *caller, json, key_, std::move(send));
}

}  // namespace orvane::shell::gtk
