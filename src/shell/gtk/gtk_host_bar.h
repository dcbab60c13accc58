#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "shell/window.h"

namespace orvane::shell::gtk {

// The bar above a window's page that names the page's site. It is a native widget, outside the
// page, so that no page can draw or hide it, and assistive technology reads it as the window's
// own information bar.
class HostBarWidget {
 public:
  HostBarWidget();
  ~HostBarWidget();

  HostBarWidget(const HostBarWidget&) = delete;
  HostBarWidget& operator=(const HostBarWidget&) = delete;

  // Hidden until shown; the window packs it right above the web view.
  GtkWidget* widget() const { return bar_; }
  void show(std::optional<HostBar> bar);

 private:
  static void on_response(GtkInfoBar*, gint response, gpointer self);

  GtkWidget* bar_ = nullptr;
  GtkWidget* label_ = nullptr;
  GtkWidget* button_ = nullptr;
  std::function<void()> on_button_;
};

}  // namespace orvane::shell::gtk
