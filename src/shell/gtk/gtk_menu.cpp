#include "shell/gtk/gtk_menu.h"

#include <utility>

#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_dialogs.h"
#include "shell/gtk/gtk_find.h"

namespace orvane::shell::gtk {

namespace {

// "&" marks the mnemonic in our labels; GTK marks it with "_", and a literal "_" is doubled.
std::string mnemonic_label(std::string_view label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&') {
      if (i + 1 < label.size() && label[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else if (label[i] == '_') {
      out += "__";
    } else {
      out += label[i];
    }
  }
  return out;
}

struct ItemData {
  GtkShellApp* app;
  bool standard;
  StandardItem kind;
  std::string id;
};

// The item owns its data; the application outlives every menu.
void on_activate(GtkMenuItem*, gpointer data) {
  auto* d = static_cast<ItemData*>(data);
  if (d->standard)
    d->app->standard_item(d->kind);
  else
    d->app->menu_event(d->id);
}

void add_accelerator(GtkWidget* item, GtkAccelGroup* group, std::string_view shortcut) {
  auto accelerator = parse_accelerator(shortcut);
  if (!accelerator) return;
  guint key = gdk_keyval_from_name(accelerator->key.c_str());
  if (key == GDK_KEY_VoidSymbol || key == 0) return;
  int mods = 0;
  if (accelerator->ctrl) mods |= GDK_CONTROL_MASK;
  if (accelerator->shift) mods |= GDK_SHIFT_MASK;
  if (accelerator->alt) mods |= GDK_MOD1_MASK;
  if (accelerator->super) mods |= GDK_SUPER_MASK;
  if (!gtk_accelerator_valid(key, GdkModifierType(mods))) return;
  gtk_widget_add_accelerator(item, "activate", group, key, GdkModifierType(mods),
                             GTK_ACCEL_VISIBLE);
}

GtkWidget* build_menu(GtkShellApp& app, const std::vector<MenuEntry>& entries, GtkAccelGroup* group,
                      bool bar) {
  GtkWidget* menu = bar ? gtk_menu_bar_new() : gtk_menu_new();
  if (!bar) gtk_menu_set_accel_group(GTK_MENU(menu), group);
  for (const MenuEntry& entry : entries) {
    GtkWidget* item = nullptr;
    switch (entry.kind) {
      case MenuEntry::Kind::separator:
        item = gtk_separator_menu_item_new();
        break;
      case MenuEntry::Kind::submenu:
        item = gtk_menu_item_new_with_mnemonic(mnemonic_label(entry.label).c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item),
                                  build_menu(app, entry.entries, group, false));
        gtk_widget_set_sensitive(item, entry.enabled);
        break;
      case MenuEntry::Kind::command:
      case MenuEntry::Kind::standard: {
        const ItemLook look = item_look(entry);
        item = gtk_menu_item_new_with_mnemonic(mnemonic_label(look.label).c_str());
        add_accelerator(item, group, look.shortcut);
        // A disabled item ignores its shortcut too: GTK does not activate insensitive items.
        gtk_widget_set_sensitive(item, look.enabled);
        auto* data = new ItemData{&app, look.standard, entry.standard, entry.id};
        g_signal_connect_data(
            item, "activate", G_CALLBACK(on_activate), data,
            [](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); }, GConnectFlags(0));
        break;
      }
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  return menu;
}

}  // namespace

GtkWidget* build_menu_bar(GtkShellApp& app, const std::vector<MenuEntry>& entries,
                          GtkAccelGroup* accelerators) {
  return build_menu(app, entries, accelerators, true);
}

void perform_standard_item(App& app, GtkShellWindow* main, StandardItem kind) {
  // The menu's accelerators see the editing keys before the page does, so these items perform
  // the web view's own editing command instead of synthesising the keystroke again.
  static constexpr std::pair<StandardItem, const char*> editing[] = {
      {StandardItem::undo, WEBKIT_EDITING_COMMAND_UNDO},
      {StandardItem::redo, WEBKIT_EDITING_COMMAND_REDO},
      {StandardItem::cut, WEBKIT_EDITING_COMMAND_CUT},
      {StandardItem::copy, WEBKIT_EDITING_COMMAND_COPY},
      {StandardItem::paste, WEBKIT_EDITING_COMMAND_PASTE},
      {StandardItem::select_all, WEBKIT_EDITING_COMMAND_SELECT_ALL},
  };
  for (const auto& [item, command] : editing) {
    if (item != kind) continue;
    // The find bar's field is the window's own: an editing key typed there is its.
    if (main && edit_focused_field(main->gtk_window(), kind)) return;
    if (main && main->web_view())
      webkit_web_view_execute_editing_command(main->web_view(), command);
    return;
  }
  switch (kind) {
    case StandardItem::about: {
      show_about_dialog(main ? main->gtk_window() : nullptr, app.config());
      break;
    }
    case StandardItem::hide:
      if (main) gtk_widget_hide(GTK_WIDGET(main->gtk_window()));
      break;
    // Exit closes the window as its close button does, so that the page is asked first; the
    // application ends with its last window.
    case StandardItem::quit:
      if (main && main->gtk_window())
        gtk_window_close(main->gtk_window());
      else
        app.exit(0);
      break;
    case StandardItem::close_window:
      if (main) gtk_window_close(main->gtk_window());
      break;
    case StandardItem::minimize:
      if (main) gtk_window_iconify(main->gtk_window());
      break;
    case StandardItem::maximize:
      if (main) gtk_window_maximize(main->gtk_window());
      break;
    case StandardItem::undo:
    case StandardItem::redo:
    case StandardItem::cut:
    case StandardItem::copy:
    case StandardItem::paste:
    case StandardItem::select_all:
    case StandardItem::services:
    case StandardItem::hide_others:
    case StandardItem::show_all:
    case StandardItem::full_screen:
      break;
  }
}

}  // namespace orvane::shell::gtk
