#include "shell/bridge.h"
#include "shell/gtk/gtk_shell.h"

namespace orvane::shell::gtk {

WebKitUserContentManager* GtkShellApp::make_user_content() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string facility_scripts;
  // Each facility's script in a block of its own, so their names never collide.
  for (auto& plugin : description_.plugins)
    if (std::string script = plugin->page_script(); !script.empty())
      facility_scripts += "{\n" + script + "\n}\n";

  // Top frame only: frames inside a page never get the bridge.
  WebKitUserScript* page =
      webkit_user_script_new(bridge_page_script(bridge_channel_, facility_scripts).c_str(),
                             WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  WebKitUserScript* relay = webkit_user_script_new_for_world(
      bridge_relay_script(bridge_key_, bridge_channel_).c_str(),
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      BRIDGE_WORLD, nullptr, nullptr);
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
  GtkMessageType type = spec.kind == "error"     ? GTK_MESSAGE_ERROR
                        : spec.kind == "warning" ? GTK_MESSAGE_WARNING
                        : spec.buttons == "Ok"   ? GTK_MESSAGE_INFO
                                                 : GTK_MESSAGE_QUESTION;
  GtkWidget* dialog =
      gtk_message_dialog_new(owner ? owner->gtk_window() : nullptr,
                             GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             type, GTK_BUTTONS_NONE, "%s", spec.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), spec.title.empty() ? context_.config.package.name.c_str()
                                                              : spec.title.c_str());
  struct Button {
    const char* label;
    const char* answer;
  };
  std::vector<Button> buttons;
  if (spec.buttons == "OkCancel")
    buttons = {{"_Cancel", "Cancel"}, {"_OK", "Ok"}};
  else if (spec.buttons == "YesNo")
    buttons = {{"_No", "No"}, {"_Yes", "Yes"}};
  else if (spec.buttons == "YesNoCancel")
    buttons = {{"_Cancel", "Cancel"}, {"_No", "No"}, {"_Yes", "Yes"}};
  else
    buttons = {{"_OK", "Ok"}};
  for (std::size_t i = 0; i < buttons.size(); ++i)
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].label, static_cast<int>(i));
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<int>(buttons.size() - 1));

  struct Pending {
    std::vector<Button> buttons;
    std::function<void(std::string)> done;
  };
  auto* pending = new Pending{buttons, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer p) {
                     auto* pend = static_cast<Pending*>(p);
                     // Esc or the close button: the most cautious answer, listed first.
                     std::string answer = pend->buttons.front().answer;
                     if (response >= 0 && response < static_cast<int>(pend->buttons.size()))
                       answer = pend->buttons[static_cast<std::size_t>(response)].answer;
                     auto done = std::move(pend->done);
                     delete pend;
                     gtk_widget_destroy(GTK_WIDGET(d));
                     done(answer);
                   }),
                   pending);
  gtk_widget_show(dialog);
}

void GtkShellApp::show_file_dialog(
    Window* parent, FileDialogSpec spec,
    std::function<void(std::optional<std::vector<std::string>>)> done) {
  auto* owner = static_cast<GtkShellWindow*>(parent);
  const GtkFileChooserAction action = spec.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : spec.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                       : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(spec.title.empty() ? nullptr : spec.title.c_str(),
                                  owner ? owner->gtk_window() : nullptr, action, nullptr, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(fc, spec.multiple);
  // Saving never silently replaces a file: the chooser asks first.
  gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  if (!spec.default_path.empty()) {
    if (g_file_test(spec.default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(fc, spec.default_path.c_str());
    } else if (spec.save) {
      gchar* dir = g_path_get_dirname(spec.default_path.c_str());
      gchar* base = g_path_get_basename(spec.default_path.c_str());
      if (g_file_test(dir, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(fc, dir);
      gtk_file_chooser_set_current_name(fc, base);
      g_free(dir);
      g_free(base);
    } else {
      gtk_file_chooser_set_filename(fc, spec.default_path.c_str());
    }
  }
  for (const FileDialogFilter& f : spec.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions)
      gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : ("*." + ext).c_str());
    gtk_file_chooser_add_filter(fc, filter);
  }
  auto* pending = new std::function<void(std::optional<std::vector<std::string>>)>(std::move(done));
  g_signal_connect(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer p) {
        auto* cb = static_cast<std::function<void(std::optional<std::vector<std::string>>)>*>(p);
        std::optional<std::vector<std::string>> paths;
        if (response == GTK_RESPONSE_ACCEPT) {
          paths.emplace();
          GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
          for (GSList* f = files; f; f = f->next) {
            paths->push_back(static_cast<char*>(f->data));
            g_free(f->data);
          }
          g_slist_free(files);
        }
        auto callback = std::move(*cb);
        delete cb;
        g_object_unref(d);
        callback(std::move(paths));
      }),
      pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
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

// The hosted application's alert and confirm, as native message boxes owned by the window;
// confirm is true only for OK.
gboolean GtkShellWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog,
                                          gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  MessageDialogSpec spec;
  spec.message = webkit_script_dialog_get_message(dialog);
  spec.buttons = type == WEBKIT_SCRIPT_DIALOG_CONFIRM ? "OkCancel" : "Ok";
  webkit_script_dialog_ref(dialog);
  self->app_.show_message(self, std::move(spec), [dialog, type](const std::string& answer) {
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
      webkit_script_dialog_confirm_set_confirmed(dialog, answer == "Ok");
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
  });
  return TRUE;
}

}  // namespace orvane::shell::gtk
