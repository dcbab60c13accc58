#include "shell/gtk/gtk_host_bar.h"

#include <string>
#include <utility>

namespace orvane::shell::gtk {

namespace {

constexpr gint RETURN_RESPONSE = 1;

}  // namespace

void HostBarWidget::make() {
  bar_ = gtk_info_bar_new();
  // The window holds its own reference: the bar outlives any repacking of the window's box.
  g_object_ref_sink(bar_);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), GTK_MESSAGE_INFO);
  // The site first, in bold, and never cut short: the part of a long host that a look-alike
  // name cannot fake. The full host after it may lose its middle.
  site_ = gtk_label_new("");
  gtk_label_set_use_markup(GTK_LABEL(site_), FALSE);
  PangoAttrList* bold = pango_attr_list_new();
  pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  gtk_label_set_attributes(GTK_LABEL(site_), bold);
  pango_attr_list_unref(bold);
  label_ = gtk_label_new("");
  gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_MIDDLE);
  // The host must be read as text, never as markup of the page's making.
  gtk_label_set_use_markup(GTK_LABEL(label_), FALSE);
  gtk_label_set_xalign(GTK_LABEL(label_), 0);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_pack_start(GTK_BOX(row), site_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), label_, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), row);
  button_ = gtk_info_bar_add_button(GTK_INFO_BAR(bar_), "", RETURN_RESPONSE);
  g_signal_connect(bar_, "response", G_CALLBACK(on_response), this);
  gtk_widget_set_no_show_all(bar_, TRUE);
  // Packed from the end after the page: right above it, and below the menu bar.
  gtk_box_pack_end(box_, bar_, FALSE, FALSE, 0);
}

HostBarWidget::~HostBarWidget() {
  if (!bar_) return;
  g_signal_handlers_disconnect_by_data(bar_, this);
  g_object_unref(bar_);
}

void HostBarWidget::show(std::optional<HostBar> bar) {
  if (!bar) {
    on_button_ = nullptr;
    if (bar_) gtk_widget_hide(bar_);
    return;
  }
  if (!bar_) make();
  gtk_label_set_text(GTK_LABEL(site_), bar->site.c_str());
  gtk_label_set_text(GTK_LABEL(label_), bar->text.c_str());
  gtk_button_set_label(GTK_BUTTON(button_), bar->button.c_str());
  on_button_ = std::move(bar->on_button);
  const std::string name = bar->site.empty() ? bar->text : bar->site + " " + bar->text;
  if (AtkObject* accessible = gtk_widget_get_accessible(bar_))
    atk_object_set_name(accessible, name.c_str());
  gtk_widget_show_all(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_)));
  gtk_widget_show_all(gtk_info_bar_get_action_area(GTK_INFO_BAR(bar_)));
  gtk_widget_set_visible(site_, !bar->site.empty());
  gtk_widget_show(bar_);
}

void HostBarWidget::on_response(GtkInfoBar*, gint response, gpointer data) {
  auto* self = static_cast<HostBarWidget*>(data);
  if (response != RETURN_RESPONSE || !self->on_button_) return;
  // What the button does may replace the bar, and this function with it.
  auto action = self->on_button_;
  action();
}

}  // namespace orvane::shell::gtk
