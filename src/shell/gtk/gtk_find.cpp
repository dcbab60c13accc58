#include "shell/gtk/gtk_find.h"

#include "shell/find_status.h"

namespace orvane::shell::gtk {

namespace {

constexpr const char* FIND_BAR_KEY = "orvane-find-bar";

struct FindBar {
  enum class Step { none, first, next, previous };

  FindBar(WebKitWebView* view, GtkSearchBar* bar, GtkEntry* entry, GtkLabel* status)
      : view(WEBKIT_WEB_VIEW(g_object_ref(view))), bar(bar), entry(entry), status(status) {}
  // The web view can outlive the window's widgets by a moment, and its find controller with it.
  ~FindBar() {
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(view), this);
    g_object_unref(view);
  }

  WebKitWebView* view;
  GtkSearchBar* bar;
  GtkEntry* entry;
  GtkLabel* status;
  unsigned matches = 0;
  unsigned current = 0;
  // What the search under way was asked for, so that its answer moves the count the right way.
  Step step = Step::none;
};

WebKitFindController* controller(FindBar* f) {
  return webkit_web_view_get_find_controller(f->view);
}

bool has_text(FindBar* f) {
  const char* text = gtk_entry_get_text(f->entry);
  return text && *text;
}

void show_status(FindBar* f) {
  gtk_label_set_text(f->status, find_status(has_text(f), f->matches, f->current).c_str());
}

void search(FindBar* f) {
  if (!has_text(f)) {
    webkit_find_controller_search_finish(controller(f));
    f->matches = f->current = 0;
    f->step = FindBar::Step::none;
    show_status(f);
    return;
  }
  f->step = FindBar::Step::first;
  // The engine answers with a count past its limit when there are more.
  webkit_find_controller_search(
      controller(f), gtk_entry_get_text(f->entry),
      WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND, FIND_MATCH_LIMIT);
}

void step(FindBar* f, bool forward) {
  if (!has_text(f)) return;
  if (f->matches == 0) return search(f);
  f->step = forward ? FindBar::Step::next : FindBar::Step::previous;
  if (forward)
    webkit_find_controller_search_next(controller(f));
  else
    webkit_find_controller_search_previous(controller(f));
}

void on_found_text(WebKitFindController*, guint count, gpointer data) {
  auto* f = static_cast<FindBar*>(data);
  // Only a new search counts the matches; a step to the next or previous one reports just that.
  if (f->step == FindBar::Step::first || f->step == FindBar::Step::none || f->matches == 0)
    f->matches = count;
  const unsigned last = f->matches > FIND_MATCH_LIMIT ? FIND_MATCH_LIMIT : f->matches;
  switch (f->step) {
    case FindBar::Step::first:
    case FindBar::Step::none:
      f->current = 1;
      break;
    case FindBar::Step::next:
      f->current = f->current >= last ? 1 : f->current + 1;
      break;
    case FindBar::Step::previous:
      f->current = f->current <= 1 ? last : f->current - 1;
      break;
  }
  f->step = FindBar::Step::none;
  show_status(f);
}

void on_failed_to_find_text(WebKitFindController*, gpointer data) {
  auto* f = static_cast<FindBar*>(data);
  f->matches = f->current = 0;
  f->step = FindBar::Step::none;
  show_status(f);
}

void on_search_changed(GtkSearchEntry*, gpointer data) {
  search(static_cast<FindBar*>(data));
}

// The entry's Ctrl+G and Ctrl+Shift+G, and the bar's buttons, which go the same way.
void on_next_match(GtkWidget*, gpointer data) {
  step(static_cast<FindBar*>(data), true);
}

void on_previous_match(GtkWidget*, gpointer data) {
  step(static_cast<FindBar*>(data), false);
}

// Enter finds the next match, Shift+Enter the previous one; Ctrl+G and Ctrl+Shift+G come as the
// search entry's own signals.
gboolean on_key_press_event(GtkWidget*, GdkEventKey* event, gpointer data) {
  const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                     event->keyval == GDK_KEY_ISO_Enter;
  if (!enter) return FALSE;
  step(static_cast<FindBar*>(data), (event->state & GDK_SHIFT_MASK) == 0);
  return TRUE;
}

// Closing the bar, by Esc or its button, clears the highlighting and gives the page its focus back.
void on_notify_search_mode_enabled(GObject*, GParamSpec*, gpointer data) {
  auto* f = static_cast<FindBar*>(data);
  if (gtk_search_bar_get_search_mode(f->bar)) return;
  webkit_find_controller_search_finish(controller(f));
  f->matches = f->current = 0;
  f->step = FindBar::Step::none;
  gtk_label_set_text(f->status, "");
  gtk_widget_grab_focus(GTK_WIDGET(f->view));
}

GtkWidget* icon_button(const char* icon, const char* tooltip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, tooltip);
  gtk_widget_set_focus_on_click(button, FALSE);
  return button;
}

// The bar is made the first time it is asked for: most sessions never search, and its widgets
// cost start-up time and memory.
FindBar* find_bar_of(WebKitWebView* view) {
  GtkWidget* column = gtk_widget_get_parent(GTK_WIDGET(view));
  if (!column) return nullptr;
  if (auto* made = static_cast<FindBar*>(g_object_get_data(G_OBJECT(column), FIND_BAR_KEY)))
    return made;

  GtkWidget* bar = gtk_search_bar_new();
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget* linked = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(linked), "linked");
  GtkWidget* entry = gtk_search_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 32);
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry), "Find in page");
  GtkWidget* previous = icon_button("go-up-symbolic", "Previous match (Shift+Enter)");
  GtkWidget* next = icon_button("go-down-symbolic", "Next match (Enter)");
  GtkWidget* status = gtk_label_new("");
  gtk_style_context_add_class(gtk_widget_get_style_context(status), "dim-label");
  gtk_box_pack_start(GTK_BOX(linked), entry, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(linked), previous, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(linked), next, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), linked, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), status, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(bar), row);
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar), GTK_ENTRY(entry));
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar), TRUE);
  gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(column), bar, 0);
  gtk_widget_show_all(bar);

  auto* f = new FindBar(view, GTK_SEARCH_BAR(bar), GTK_ENTRY(entry), GTK_LABEL(status));
  g_object_set_data_full(G_OBJECT(column), FIND_BAR_KEY, f,
                         [](gpointer p) { delete static_cast<FindBar*>(p); });
  // The bar's data lives as long as its column, which holds these widgets.
  g_signal_connect(entry, "search-changed", G_CALLBACK(on_search_changed), f);
  g_signal_connect(entry, "key-press-event", G_CALLBACK(on_key_press_event), f);
  g_signal_connect(entry, "next-match", G_CALLBACK(on_next_match), f);
  g_signal_connect(entry, "previous-match", G_CALLBACK(on_previous_match), f);
  g_signal_connect(next, "clicked", G_CALLBACK(on_next_match), f);
  g_signal_connect(previous, "clicked", G_CALLBACK(on_previous_match), f);
  g_signal_connect(bar, "notify::search-mode-enabled", G_CALLBACK(on_notify_search_mode_enabled),
                   f);
  WebKitFindController* find = webkit_web_view_get_find_controller(view);
  g_signal_connect(find, "found-text", G_CALLBACK(on_found_text), f);
  g_signal_connect(find, "failed-to-find-text", G_CALLBACK(on_failed_to_find_text), f);
  return f;
}

}  // namespace

GtkWidget* with_find_bar(WebKitWebView* view) {
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view), TRUE, TRUE, 0);
  return column;
}

bool edit_focused_field(GtkWindow* window, StandardItem command) {
  GtkWidget* focus = gtk_window_get_focus(window);
  if (!focus || !GTK_IS_EDITABLE(focus)) return false;
  GtkEditable* field = GTK_EDITABLE(focus);
  switch (command) {
    case StandardItem::cut:
      gtk_editable_cut_clipboard(field);
      break;
    case StandardItem::copy:
      gtk_editable_copy_clipboard(field);
      break;
    case StandardItem::paste:
      gtk_editable_paste_clipboard(field);
      break;
    case StandardItem::select_all:
      gtk_editable_select_region(field, 0, -1);
      break;
    default:
      // A one-line field keeps no history to undo; the page's must not change instead.
      break;
  }
  return true;
}

Result<void> open_find_bar(WebKitWebView* view) {
  FindBar* f = find_bar_of(view);
  if (!f) return Error{"the window has no find bar"};
  // Opened again, it finds what it found before, ready to be typed over.
  if (!gtk_search_bar_get_search_mode(f->bar)) {
    gtk_search_bar_set_search_mode(f->bar, TRUE);
    search(f);
  }
  gtk_widget_grab_focus(GTK_WIDGET(f->entry));
  gtk_editable_select_region(GTK_EDITABLE(f->entry), 0, -1);
  return {};
}

}  // namespace orvane::shell::gtk
