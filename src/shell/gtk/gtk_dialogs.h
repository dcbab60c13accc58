#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/page_dialogs.h"

namespace orvane::shell::gtk {

// The program's dialogs (gtk_dialogs.cpp), each modal to `owner` when there is one.

// A message box. `done` is called exactly once: with the button chosen, or, when the box goes
// away unanswered, with its most cautious button. `title` is the box's title unless it names
// the site that asks.
void show_message_dialog(GtkWindow* owner, const std::string& title, MessageDialogSpec spec,
                         std::function<void(std::string)> done);
// The desktop's file chooser; `done` gets the files chosen, or nothing when it was cancelled.
void show_file_dialog(GtkWindow* owner, FileDialogSpec spec,
                      std::function<void(std::optional<std::vector<std::string>>)> done);
void show_about_dialog(GtkWindow* owner, const AppConfig& config);
// What a page's dialog needs to show as the program's own: this run's secret, which the web
// process's wrappers put in its text, and the host of the service whose main frame may ask.
struct DialogProof {
  const std::string& secret;
  const std::string& service_host;
};
// The page's alert, confirm and prompt, modal to `owner`, with `title` unless they name who
// asks; `guard` decides whether they show at all, and hears when they have been answered.
// Whether the dialog was taken (the signal's value).
gboolean show_script_dialog(GtkWindow* owner, const std::string& title, WebKitScriptDialog* dialog,
                            const DialogProof& proof,
                            const std::shared_ptr<PageDialogGuard>& guard);
// The program's own question when a page asks to print again in a run of its dialogs, with the
// offer to stop them; runs until answered. Whether to print; `stop` tells whether the offer was
// taken.
bool ask_to_print_again(GtkWindow* owner, const std::string& title, bool& stop);
// The question before a page with unsaved work goes away, the window's close or a navigation:
// "Leave <product>?", with Stay as the default; for another site's page (`site` its host), the
// same question in that site's name. `done` is called exactly once, with true only for Leave; a
// box that goes away unanswered stays.
void show_leave_question(GtkWindow* owner, const std::string& product, const std::string& site,
                         std::function<void(bool leave)> done);

}  // namespace orvane::shell::gtk
