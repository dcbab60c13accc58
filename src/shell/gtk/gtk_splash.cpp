#include "shell/gtk/gtk_splash.h"

#include <string>

#include "shell/bad_days.h"

namespace orvane::shell::gtk {

namespace {

GtkWidget* label(const char* text, double scale, int spacing) {
  GtkWidget* widget = gtk_label_new(text);
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_scale_new(scale));
  if (spacing) pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(spacing));
  gtk_label_set_attributes(GTK_LABEL(widget), attributes);
  pango_attr_list_unref(attributes);
  return widget;
}

}  // namespace

SplashWords::~SplashWords() {
  if (due_) g_source_remove(due_);
  if (slow_due_) g_source_remove(slow_due_);
  if (slow_) {
    g_signal_handlers_disconnect_by_data(slow_, this);
    g_object_unref(slow_);
  }
  // Held as long as this object: the window may be destroyed first.
  if (spinner_) g_object_unref(spinner_);
  if (words_) g_object_unref(words_);
}

GtkWidget* SplashWords::wrap(GtkWidget* content) {
  GtkWidget* overlay = overlay_ = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), content);
  words_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
  gtk_widget_set_halign(words_, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(words_, GTK_ALIGN_CENTER);
  spinner_ = gtk_spinner_new();
  gtk_widget_set_size_request(spinner_, 28, 28);
  gtk_box_pack_start(GTK_BOX(words_), spinner_, FALSE, FALSE, 0);
  // The splash page's words, at its sizes: the heading with its wide letter spacing.
  gtk_box_pack_start(GTK_BOX(words_), label("ORVANE", 1.5, 3 * PANGO_SCALE), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(words_), label(std::string(OPENING_TEXT).c_str(), 1.0, 0), FALSE,
                     FALSE, 0);
  // Below the words, and only when the first page is very late: the one thing to click.
  slow_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  g_object_ref_sink(slow_);
  gtk_box_pack_start(GTK_BOX(slow_), label(std::string(SLOW_START_TEXT).c_str(), 1.0, 0), FALSE,
                     FALSE, 0);
  GtkWidget* button = gtk_button_new_with_label(std::string(TRY_AGAIN_LABEL).c_str());
  gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
  g_signal_connect(button, "clicked", G_CALLBACK(on_try_again), this);
  gtk_box_pack_start(GTK_BOX(slow_), button, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(words_), slow_, FALSE, FALSE, 8);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), words_);
  g_object_ref(words_);
  g_object_ref(spinner_);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), words_, TRUE);
  // Shown only when due: the window's show_all must not bring it up.
  gtk_widget_show_all(words_);
  gtk_widget_set_no_show_all(words_, TRUE);
  gtk_widget_set_no_show_all(slow_, TRUE);
  gtk_widget_hide(slow_);
  gtk_widget_hide(words_);
  return overlay;
}

void SplashWords::first_page_started(std::function<void()> try_again) {
  if (done_ || due_ || !words_) return;
  try_again_ = std::move(try_again);
  due_ = g_timeout_add(static_cast<guint>(SPLASH_WORDS_AFTER.count()), on_due, this);
  slow_due_ = g_timeout_add_seconds(static_cast<guint>(SLOW_START_AFTER.count()), on_slow, this);
}

gboolean SplashWords::on_slow(gpointer data) {
  auto* self = static_cast<SplashWords*>(data);
  self->slow_due_ = 0;
  if (self->done_) return G_SOURCE_REMOVE;
  gtk_widget_show(self->words_);
  gtk_widget_show(self->slow_);
  // The button takes clicks; the rest of the view stays the page's.
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(self->overlay_), self->words_, FALSE);
  return G_SOURCE_REMOVE;
}

void SplashWords::on_try_again(GtkButton*, gpointer data) {
  auto* self = static_cast<SplashWords*>(data);
  gtk_widget_hide(self->slow_);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(self->overlay_), self->words_, TRUE);
  // Offered again if the new attempt is as slow.
  if (!self->slow_due_)
    self->slow_due_ =
        g_timeout_add_seconds(static_cast<guint>(SLOW_START_AFTER.count()), on_slow, self);
  if (self->try_again_) self->try_again_();
}

void SplashWords::page_shown() {
  if (done_) return;
  done_ = true;
  if (due_) g_source_remove(due_);
  due_ = 0;
  if (slow_due_) g_source_remove(slow_due_);
  slow_due_ = 0;
  if (!words_) return;
  gtk_spinner_stop(GTK_SPINNER(spinner_));
  gtk_widget_hide(words_);
}

gboolean SplashWords::on_due(gpointer data) {
  auto* self = static_cast<SplashWords*>(data);
  self->due_ = 0;
  if (self->done_) return G_SOURCE_REMOVE;
  gtk_spinner_start(GTK_SPINNER(self->spinner_));
  gtk_widget_show(self->words_);
  return G_SOURCE_REMOVE;
}

}  // namespace orvane::shell::gtk
