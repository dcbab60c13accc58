#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"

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
// The page's alert, confirm and prompt in the window `parent`, whose own GTK window is `owner`
// and whose title a prompt takes. Whether the dialog was taken (the signal's value).
gboolean show_script_dialog(App& app, Window& parent, GtkWindow* owner, const std::string& title,
                            WebKitScriptDialog* dialog, const std::string& page_url);

}  // namespace orvane::shell::gtk
