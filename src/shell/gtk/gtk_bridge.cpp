#include "shell/bridge.h"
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

namespace {

struct DialogButton {
  const char* label;
  const char* answer;
};

// What a message box owes its caller. It is settled exactly once: by the button chosen, or,
// when the box goes away without an answer (its window closed under it), by the most cautious
// button, which is listed first.
struct PendingMessage {
  std::vector<DialogButton> buttons;
  std::function<void(std::string)> done;
};

// A dialog that names who asks: the other site's host as its title and heading, the message
// below, so that a frame's text cannot pass for the program's.
GtkWidget* new_message_dialog(GtkWindow* owner, GtkMessageType type, const std::string& asker,
                              const std::string& message, const std::string& title) {
  GtkWidget* dialog = gtk_message_dialog_new(
      owner, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      GTK_BUTTONS_NONE, "%s", asker.empty() ? message.c_str() : (asker + " says").c_str());
  if (!asker.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), asker.empty() ? title.c_str() : asker.c_str());
  return dialog;
}

}  // namespace

void GtkShellApp::show_message(Window* parent, MessageDialogSpec spec,
                               std::function<void(std::string)> done) {
  auto* owner = static_cast<GtkShellWindow*>(parent);
  GtkMessageType type = spec.kind == "error"     ? GTK_MESSAGE_ERROR
                        : spec.kind == "warning" ? GTK_MESSAGE_WARNING
                        : spec.buttons == "Ok"   ? GTK_MESSAGE_INFO
                                                 : GTK_MESSAGE_QUESTION;
  GtkWidget* dialog =
      new_message_dialog(owner ? owner->gtk_window() : nullptr, type, spec.asker, spec.message,
                         spec.title.empty() ? context_.config.package.name : spec.title);
  std::vector<DialogButton> buttons;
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

  // The dialog owns what it owes, and frees it when it is gone.
  g_object_set_data_full(G_OBJECT(dialog), "orvane-pending",
                         new PendingMessage{buttons, std::move(done)},
                         [](gpointer p) { delete static_cast<PendingMessage*>(p); });
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer) {
                     auto* pending = static_cast<PendingMessage*>(
                         g_object_get_data(G_OBJECT(d), "orvane-pending"));
                     // Esc or the close button: the most cautious answer.
                     std::string answer = pending->buttons.front().answer;
                     if (response >= 0 && response < static_cast<int>(pending->buttons.size()))
                       answer = pending->buttons[static_cast<std::size_t>(response)].answer;
                     auto done = std::exchange(pending->done, nullptr);
                     gtk_widget_destroy(GTK_WIDGET(d));
                     if (done) done(answer);
                   }),
                   nullptr);
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget* d, gpointer) {
                     auto* pending = static_cast<PendingMessage*>(
                         g_object_get_data(G_OBJECT(d), "orvane-pending"));
                     if (!pending) return;
                     if (auto done = std::exchange(pending->done, nullptr))
                       done(pending->buttons.front().answer);
                   }),
                   nullptr);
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

namespace {

// The page's prompt, in the same kind of box as its alert and confirm, with a line to type in.
void show_prompt(GtkWindow* owner, const std::string& title, const ScriptDialogText& text,
                 WebKitScriptDialog* script_dialog) {
  GtkWidget* dialog =
      new_message_dialog(owner, GTK_MESSAGE_QUESTION, text.asker, text.message, title);
  // Numbered as the other message boxes: the cautious answer first.
  enum { CANCEL = 0, OK = 1 };
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), OK);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(script_dialog));
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), entry,
                   FALSE, FALSE, 0);
  gtk_widget_show(entry);
  // Until it is answered, the dialog holds the page's prompt; gone without an answer, it
  // answers as Cancel does.
  g_object_set_data(G_OBJECT(dialog), "orvane-prompt", webkit_script_dialog_ref(script_dialog));
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget* d, gpointer) {
                     auto* held = static_cast<WebKitScriptDialog*>(
                         g_object_steal_data(G_OBJECT(d), "orvane-prompt"));
                     if (!held) return;
                     webkit_script_dialog_close(held);
                     webkit_script_dialog_unref(held);
                   }),
                   nullptr);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer e) {
                     if (response == 1) {
                       auto* held = static_cast<WebKitScriptDialog*>(
                           g_object_get_data(G_OBJECT(d), "orvane-prompt"));
                       webkit_script_dialog_prompt_set_text(held, gtk_entry_get_text(GTK_ENTRY(e)));
                     }
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   entry);
  gtk_widget_show(dialog);
}

}  // namespace

// The hosted application's alert, confirm and prompt, as native message boxes owned by the
// window; confirm is true only for OK. A frame of another site is named in its dialogs.
gboolean GtkShellWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog,
                                          gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM &&
      type != WEBKIT_SCRIPT_DIALOG_PROMPT)
    return FALSE;
  const char* message = webkit_script_dialog_get_message(dialog);
  ScriptDialogText text = read_script_dialog(message ? message : "", self->committed_url_);
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    show_prompt(self->window_, self->spec_.title, text, dialog);
    return TRUE;
  }
  MessageDialogSpec spec;
  spec.message = std::move(text.message);
  spec.asker = std::move(text.asker);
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
