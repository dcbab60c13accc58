#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "shell/window.h"

namespace orvane::shell::gtk {

// The bar above a window's page that names the page's site. It is a native widget, outside the
// page, so that no page can draw or hide it, and assistive technology reads it as the window's
// own information bar.
// Most windows never show it: its widgets are made the first time it is shown, and packed
// then into the window's box, right above the web view.
class HostBarWidget {
 public:
  // `box` is the window's, which the web view was packed into from its end; it outlives this
  // object's use of it.
  explicit HostBarWidget(GtkBox* box) : box_(box) {}
  ~HostBarWidget();

  HostBarWidget(const HostBarWidget&) = delete;
  HostBarWidget& operator=(const HostBarWidget&) = delete;

  void show(std::optional<HostBar> bar);

 private:
  void make();
  static void on_response(GtkInfoBar*, gint response, gpointer self);

  GtkBox* box_;

  GtkWidget* bar_ = nullptr;
  GtkWidget* site_ = nullptr;
  GtkWidget* label_ = nullptr;
  GtkWidget* button_ = nullptr;
  std::function<void()> on_button_;
};

}  // namespace orvane::shell::gtk
