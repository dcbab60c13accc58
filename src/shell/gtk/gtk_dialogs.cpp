#include "shell/gtk/gtk_dialogs.h"

#include <memory>
#include <utility>

#include "shell/web_content.h"

namespace orvane::shell::gtk {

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

constexpr const char* PENDING_KEY = "orvane-pending";

using FilesDone = std::function<void(std::optional<std::vector<std::string>>)>;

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

namespace message_box {

void on_response(GtkDialog* dialog, int response, gpointer) {
  auto* pending = static_cast<PendingMessage*>(g_object_get_data(G_OBJECT(dialog), PENDING_KEY));
  // Esc or the close button: the most cautious answer.
  std::string answer = pending->buttons.front().answer;
  if (response >= 0 && response < static_cast<int>(pending->buttons.size()))
    answer = pending->buttons[static_cast<std::size_t>(response)].answer;
  auto done = std::exchange(pending->done, nullptr);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (done) done(answer);
}

void on_destroy(GtkWidget* dialog, gpointer) {
  auto* pending = static_cast<PendingMessage*>(g_object_get_data(G_OBJECT(dialog), PENDING_KEY));
  if (!pending) return;
  if (auto done = std::exchange(pending->done, nullptr)) done(pending->buttons.front().answer);
}

}  // namespace message_box

namespace file_chooser {

// The chooser and what it owes are both freed here, before its caller hears the answer.
void on_response(GtkNativeDialog* chooser, int response, gpointer data) {
  auto* pending = static_cast<FilesDone*>(data);
  std::optional<std::vector<std::string>> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    paths.emplace();
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
    for (GSList* f = files; f; f = f->next) {
      paths->push_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
  }
  auto done = std::move(*pending);
  delete pending;
  g_object_unref(chooser);
  done(std::move(paths));
}

}  // namespace file_chooser

namespace page_dialog {

constexpr const char* HELD_KEY = "orvane-page-dialog";
// Numbered as the other message boxes: the cautious answer, where there is one, first.
enum { CANCEL = 0, OK = 1 };

// What a page's dialog owes: the engine's dialog, answered exactly once, and word to the page's
// guard that it was, unless the window is gone by then.
struct Held {
  WebKitScriptDialog* dialog;
  std::weak_ptr<PageDialogGuard> guard;
  GtkWidget* entry = nullptr;     // a prompt's line
  GtkWidget* stop_box = nullptr;  // the offer to stop the page's dialogs
  bool stop_asked = false;
};

// Answered or not, the box answers the engine when it goes: without an answer (its window
// closed under it), as Cancel does.
void release(gpointer data) {
  auto* held = static_cast<Held*>(data);
  webkit_script_dialog_close(held->dialog);
  webkit_script_dialog_unref(held->dialog);
  if (auto guard = held->guard.lock()) guard->closed(DialogClock::now(), held->stop_asked);
  delete held;
}

void on_response(GtkDialog* dialog, int response, gpointer) {
  auto* held = static_cast<Held*>(g_object_get_data(G_OBJECT(dialog), HELD_KEY));
  if (held->stop_box)
    held->stop_asked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(held->stop_box));
  if (response == OK) {
    if (webkit_script_dialog_get_dialog_type(held->dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
      webkit_script_dialog_confirm_set_confirmed(held->dialog, TRUE);
    else if (held->entry)
      webkit_script_dialog_prompt_set_text(held->dialog,
                                           gtk_entry_get_text(GTK_ENTRY(held->entry)));
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace page_dialog

constexpr const char* STOP_PAGE_DIALOGS = "Stop this page's dialogs";

GtkWidget* add_stop_box(GtkWidget* dialog) {
  GtkWidget* box = gtk_check_button_new_with_label(STOP_PAGE_DIALOGS);
  gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), box,
                   FALSE, FALSE, 0);
  gtk_widget_show(box);
  return box;
}

// The page's alert, confirm and prompt, all in the same kind of box; a prompt's has a line to
// type in, and one in a run of the page's dialogs the offer to stop them.
void show_page_dialog(GtkWindow* owner, const std::string& title, const ScriptDialogText& text,
                      WebKitScriptDialog* script_dialog, bool offer_stop,
                      std::weak_ptr<PageDialogGuard> guard) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script_dialog);
  GtkWidget* dialog = new_message_dialog(
      owner, type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
      text.asker, text.message, title);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", page_dialog::CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", page_dialog::OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), page_dialog::OK);
  auto* held = new page_dialog::Held{webkit_script_dialog_ref(script_dialog), std::move(guard)};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    held->entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(held->entry),
                       webkit_script_dialog_prompt_get_default_text(script_dialog));
    gtk_entry_set_activates_default(GTK_ENTRY(held->entry), TRUE);
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))),
                     held->entry, FALSE, FALSE, 0);
    gtk_widget_show(held->entry);
  }
  if (offer_stop) held->stop_box = add_stop_box(dialog);
  g_object_set_data_full(G_OBJECT(dialog), page_dialog::HELD_KEY, held, page_dialog::release);
  g_signal_connect(dialog, "response", G_CALLBACK(page_dialog::on_response), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace

void show_message_dialog(GtkWindow* owner, const std::string& title, MessageDialogSpec spec,
                         std::function<void(std::string)> done) {
  GtkMessageType type = spec.kind == "error"     ? GTK_MESSAGE_ERROR
                        : spec.kind == "warning" ? GTK_MESSAGE_WARNING
                        : spec.buttons == "Ok"   ? GTK_MESSAGE_INFO
                                                 : GTK_MESSAGE_QUESTION;
  GtkWidget* dialog = new_message_dialog(owner, type, spec.asker, spec.message, title);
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
  g_object_set_data_full(G_OBJECT(dialog), PENDING_KEY,
                         new PendingMessage{buttons, std::move(done)},
                         [](gpointer p) { delete static_cast<PendingMessage*>(p); });
  g_signal_connect(dialog, "response", G_CALLBACK(message_box::on_response), nullptr);
  g_signal_connect(dialog, "destroy", G_CALLBACK(message_box::on_destroy), nullptr);
  gtk_widget_show(dialog);
}

void show_file_dialog(GtkWindow* owner, FileDialogSpec spec, FilesDone done) {
  const GtkFileChooserAction action = spec.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : spec.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                       : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      spec.title.empty() ? nullptr : spec.title.c_str(), owner, action, nullptr, nullptr);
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
  g_signal_connect(chooser, "response", G_CALLBACK(file_chooser::on_response),
                   new FilesDone(std::move(done)));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void show_about_dialog(GtkWindow* owner, const AppConfig& config) {
  const PackageInfo& info = config.package;
  std::string text =
      "Name: " + info.name + "\nVersion: " + info.version + "\n\n" + config.copyright + "\n";
  GtkWidget* dialog = gtk_message_dialog_new(
      owner, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_INFO,
      GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), ("About " + info.name).c_str());
  // GTK 3 no longer draws the message type's icon, so the box gets it back beside the text,
  // where the message dialog once kept it.
  GtkWidget* row =
      gtk_widget_get_parent(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)));
  if (GTK_IS_BOX(row)) {
    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-information", GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(row), icon, 0);
    gtk_widget_show(icon);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

// The hosted application's alert, confirm and prompt, as native message boxes owned by the
// window; confirm is true only for OK. Who asks is named unless the dialog proves that the
// service's main frame, or one of the program's own pages, asked.
gboolean show_script_dialog(GtkWindow* owner, const std::string& title, WebKitScriptDialog* dialog,
                            const DialogProof& proof,
                            const std::shared_ptr<PageDialogGuard>& guard) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM &&
      type != WEBKIT_SCRIPT_DIALOG_PROMPT)
    return FALSE;
  const DialogAdmission admission = guard->admit(DialogClock::now());
  // Not shown: the engine closes a dialog that nobody holds once this returns, false for confirm
  // and nothing for prompt. Closing it here, inside the engine's own call, would crash it.
  if (admission == DialogAdmission::answer_at_once) return TRUE;
  const char* message = webkit_script_dialog_get_message(dialog);
  const ScriptDialogText text =
      read_script_dialog(message ? message : "", proof.secret, proof.service_host);
  show_page_dialog(owner, title, text, dialog, admission == DialogAdmission::show_with_stop, guard);
  return TRUE;
}

bool ask_to_print_again(GtkWindow* owner, const std::string& title, bool& stop) {
  GtkWidget* dialog = gtk_message_dialog_new(
      owner, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", "The page asks to print again.");
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Print…", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  GtkWidget* stop_box = add_stop_box(dialog);
  // The engine waits for the answer either way: the print dialog it shows next runs a loop of
  // its own too.
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  stop = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(stop_box));
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_ACCEPT && !stop;
}

namespace leave_question {

// Numbered as the other message boxes: the cautious answer first.
enum { STAY = 0, LEAVE = 1 };
constexpr const char* DONE_KEY = "orvane-leave-done";
using LeaveDone = std::function<void(bool)>;

void on_response(GtkDialog* dialog, int response, gpointer) {
  auto* done = static_cast<LeaveDone*>(g_object_steal_data(G_OBJECT(dialog), DONE_KEY));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (!done) return;
  (*done)(response == LEAVE);
  delete done;
}

// Gone without an answer (its window destroyed under it): the page's work is kept.
void on_destroy(GtkWidget* dialog, gpointer) {
  auto* done = static_cast<LeaveDone*>(g_object_steal_data(G_OBJECT(dialog), DONE_KEY));
  if (!done) return;
  (*done)(false);
  delete done;
}

}  // namespace leave_question

// The page's own text is never shown: browsers stopped showing it long ago because pages used it
// to scare users into staying, and a page of the service has nothing to add to the standard line.
void show_leave_question(GtkWindow* owner, const std::string& product, const std::string& site,
                         std::function<void(bool leave)> done) {
  // Another site's page asks in its own name, titled by it, and never with the program's words.
  GtkWidget* dialog =
      site.empty()
          ? new_message_dialog(owner, GTK_MESSAGE_QUESTION, "", "Leave " + product + "?", product)
          : new_message_dialog(owner, GTK_MESSAGE_QUESTION, site,
                               "Leave this page? Changes you made on it may not be saved.", site);
  if (site.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             "Changes you made may not be saved.");
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Leave", leave_question::LEAVE);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Stay", leave_question::STAY);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), leave_question::STAY);
  g_object_set_data(G_OBJECT(dialog), leave_question::DONE_KEY,
                    new leave_question::LeaveDone(std::move(done)));
  g_signal_connect(dialog, "response", G_CALLBACK(leave_question::on_response), nullptr);
  g_signal_connect(dialog, "destroy", G_CALLBACK(leave_question::on_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace orvane::shell::gtk
