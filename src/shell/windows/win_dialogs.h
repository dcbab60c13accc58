#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "shell/app.h"
#include "shell/sign_in_box.h"
#include "shell/web_content.h"

namespace orvane::shell::windows {

// The program's native dialogs (win_dialogs.cpp), each modal to `owner` when there is one. They
// run a loop of their own until answered: never call them from inside an engine's event.

// A message box; the button chosen: "Ok", "Cancel", "Yes" or "No". A box closed without a choice
// answers with its most cautious button.
std::string show_message_box(HWND owner, const std::string& title, const MessageDialogSpec& spec);

// The question before a page with unsaved work goes away: "Leave <product>?" with Leave and Stay,
// Stay the default; for another site's page (`site` its host), the same question in that site's
// name. True only for Leave: a box closed without a choice stays.
bool ask_to_leave(HWND owner, const std::string& product, const std::string& site);

// The page's alert or confirm (`confirm`), titled `title` unless it names who asks
// (`text.asker`); `offer_stop` adds the offer to stop the page's dialogs. Whether OK was chosen;
// `stop` tells whether the offer was taken.
bool show_page_dialog(HWND owner, const std::string& title, const ScriptDialogText& text,
                      bool confirm, bool offer_stop, bool& stop);

// The program's question for a permission the service's page asks for, titled `product`: Allow
// or Don't Allow, the latter the default. True only for Allow.
bool ask_permission(HWND owner, const std::string& product, const std::string& question);

// "This page is not responding", titled `product`, with Wait and Reload, Wait the default: true
// only for Reload. A box closed without a choice waits.
bool ask_not_responding(HWND owner, const std::string& product);

// The page's prompt, as show_page_dialog with a line to type in, filled with `default_text`: the
// text typed, or nothing when it was cancelled.
std::optional<std::string> show_page_prompt(HWND owner, const std::string& title,
                                            const ScriptDialogText& text,
                                            const std::string& default_text, bool offer_stop,
                                            bool& stop);

// The program's sign-in box for a site's or a proxy's HTTP sign-in, with the words of `text`:
// the user name and password typed, or nothing when it was cancelled.
struct Credentials {
  std::string user;
  std::string password;
};
std::optional<Credentials> ask_sign_in(HWND owner, const SignInBox& text);

// "About <name>": name, version, an empty line and the copyright, with an information icon.
void show_about(HWND owner, const AppConfig& config);

// Tells the user why the web view cannot start (engine_failure_message's words).
void show_engine_failure(HWND owner, const AppConfig& config, const std::string& text);

// The editing item's keystroke (Ctrl and a letter) as input to whatever has the focus, which
// is the page's own editing command.
void send_editing_keystroke(StandardItem kind);

}  // namespace orvane::shell::windows
