#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace orvane::shell::gtk {

class GtkShellApp;

// A page whose web process stops answering (a script in a loop) is the user's to end: a bar
// "This page is not responding" offers to wait or to reload, and the shell's own loads end the
// stuck process first, so that the menu's commands reach a page again. The web view's handler
// passes on the engine's word on the process.
class HungPage {
 public:
  // Made for the web view, which owns it from then on: it lives as long as the view.
  static HungPage& attach(GtkShellApp& app, WebKitWebView* view);
  virtual ~HungPage() = default;

  virtual void responsiveness_changed() = 0;
  // Before the shell loads an address in the view: a process that does not answer would never
  // start the load, and is ended.
  virtual void before_shell_load() = 0;
  // Ends the page's process and loads its address again: the engine's own reload does nothing
  // for a page whose process it has just ended.
  virtual void reload() = 0;
  // Evaluates the program's script in the page. A page that does not answer it soon is taken as
  // not responding, also before the engine has noticed: the engine only asks when the user acts
  // in the page, and a menu command is not that.
  virtual void evaluate(const std::string& script) = 0;
  // Whether the page answers, by the engine's word and by this object's own.
  virtual bool responsive() const = 0;
};

}  // namespace orvane::shell::gtk
