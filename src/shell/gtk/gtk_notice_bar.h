#pragma once

#include <gtk/gtk.h>

#include <map>
#include <string>

#include "shell/bad_days.h"

namespace orvane::shell::gtk {

// The program's own notices above a window's page, one bar each: the profile that is not kept, a
// page that does not answer, a link no program took, a download that no notification service
// announced. Native widgets outside the page, which no page can draw or hide.
class GtkShellWindow;

class NoticeBars {
 public:
  // `box` is the window's, which the web view was packed into from its end; it outlives this
  // object's use of it.
  explicit NoticeBars(GtkBox* box) : box_(box) {}
  ~NoticeBars();

  NoticeBars(const NoticeBars&) = delete;
  NoticeBars& operator=(const NoticeBars&) = delete;

  // Shows the notice, in place of one shown under the same id.
  void show(WindowNotice notice);
  void hide(const std::string& id);
  bool shown(const std::string& id) const { return bars_.count(id) != 0; }

 private:
  struct Bar;
  static void on_response(GtkInfoBar*, gint response, gpointer bar);

  GtkBox* box_;
  GtkWidget* column_ = nullptr;
  std::map<std::string, Bar*> bars_;
};

// The notice that no program took the address `url`, with a button that copies it for the user to
// open it some other way.
void offer_link_copy(GtkShellWindow& window, const std::string& url);

}  // namespace orvane::shell::gtk
