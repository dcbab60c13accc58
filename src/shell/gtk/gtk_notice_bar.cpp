#include "shell/gtk/gtk_notice_bar.h"

#include <utility>

#include "shell/gtk/gtk_window.h"

namespace orvane::shell::gtk {

struct NoticeBars::Bar {
  NoticeBars* owner;
  std::string id;
  GtkWidget* widget;
  std::vector<WindowNotice::Button> buttons;
};

NoticeBars::~NoticeBars() {
  for (auto& [id, bar] : bars_) {
    g_signal_handlers_disconnect_by_data(bar->widget, bar);
    g_object_unref(bar->widget);
    delete bar;
  }
  if (column_) g_object_unref(column_);
}

void NoticeBars::show(WindowNotice notice) {
  hide(notice.id);
  if (!column_) {
    column_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Held here as well: the column outlives any repacking of the window's box.
    g_object_ref_sink(column_);
    // Packed from the end after the page: right above it, below the menu bar.
    gtk_box_pack_end(box_, column_, FALSE, FALSE, 0);
    gtk_widget_show(column_);
  }
  GtkWidget* widget = gtk_info_bar_new();
  // Held until the bar is taken down: the window may destroy it first, as it closes.
  g_object_ref_sink(widget);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(widget),
                                notice.warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(widget), TRUE);
  GtkWidget* label = gtk_label_new(nullptr);
  // The notice may carry an address or a file's name: text, never markup.
  gtk_label_set_use_markup(GTK_LABEL(label), FALSE);
  gtk_label_set_text(GTK_LABEL(label), notice.text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(widget))), label);
  gint response = 0;
  for (const WindowNotice::Button& button : notice.buttons)
    gtk_info_bar_add_button(GTK_INFO_BAR(widget), button.label.c_str(), response++);
  if (AtkObject* accessible = gtk_widget_get_accessible(widget))
    atk_object_set_name(accessible, notice.text.c_str());
  auto* bar = new Bar{this, notice.id, widget, std::move(notice.buttons)};
  g_signal_connect(widget, "response", G_CALLBACK(on_response), bar);
  bars_[bar->id] = bar;
  gtk_box_pack_start(GTK_BOX(column_), widget, FALSE, FALSE, 0);
  gtk_widget_show_all(widget);
}

void NoticeBars::hide(const std::string& id) {
  auto it = bars_.find(id);
  if (it == bars_.end()) return;
  Bar* bar = it->second;
  bars_.erase(it);
  g_signal_handlers_disconnect_by_data(bar->widget, bar);
  gtk_widget_destroy(bar->widget);
  g_object_unref(bar->widget);
  delete bar;
}

void NoticeBars::on_response(GtkInfoBar*, gint response, gpointer data) {
  auto* bar = static_cast<Bar*>(data);
  NoticeBars* owner = bar->owner;
  // The action may show another notice, this one's id among them: it runs once the bar is gone.
  std::function<void()> action;
  if (response >= 0 && static_cast<std::size_t>(response) < bar->buttons.size())
    action = bar->buttons[static_cast<std::size_t>(response)].action;
  owner->hide(std::string(bar->id));
  if (action) action();
}

void offer_link_copy(GtkShellWindow& window, const std::string& url) {
  WindowNotice notice;
  notice.id = std::string(LINK_NOTICE_ID);
  notice.text = link_not_opened_text(url);
  notice.buttons.push_back({std::string(COPY_LINK_LABEL), [url] {
                              GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
                              gtk_clipboard_set_text(clipboard, url.c_str(),
                                                     static_cast<gint>(url.size()));
                              gtk_clipboard_store(clipboard);
                            }});
  window.notices().show(std::move(notice));
}

}  // namespace orvane::shell::gtk
