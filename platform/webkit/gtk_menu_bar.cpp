/*
 * Builds a GTK menu bar from a MenuModel by walking its entries recursively. Each entry becomes a
 * submenu item (whose menu append_entries fills), a text item, a stock item, or a separator for a
 * stock item without a label. Each activatable item gets its handler through connect_activate.
 * Every submenu, though not the bar itself, is hooked so that opening it from the keyboard selects
 * its first enabled item.
 */
#include "gtk_menu_bar.hpp"

#include <memory>

#include "core/no_unwind.hpp"

namespace tessora {

// The function is moved to the heap and passed as the signal's data. The destroy notifier deletes
// it when the closure goes away, so it lives as long as the connection.
void connect_activate(GtkWidget* item, std::function<void()> action) {
  auto* heap = new std::function<void()>(std::move(action));
  g_signal_connect_data(
      item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
        run_without_unwinding("menu", [data] { (*static_cast<std::function<void()>*>(data))(); });
      }),
      heap, [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
      GConnectFlags{});
}

namespace {

// Runs on "map". gtk_get_current_event gives a copy of the event being handled, or null when there
// is none, and the handle frees it. Only a key press counts. A menu that already has a selection
// is left alone, and TRUE makes select_first skip insensitive items.
void select_first_item_if_opened_by_keys(GtkWidget* menu, gpointer) {
  using EventHandle = std::unique_ptr<GdkEvent, decltype(&gdk_event_free)>;
  const EventHandle event(gtk_get_current_event(), &gdk_event_free);
  if (!event || event->type != GDK_KEY_PRESS) return;
  auto* shell = GTK_MENU_SHELL(menu);
  if (gtk_menu_shell_get_selected_item(shell) == nullptr) gtk_menu_shell_select_first(shell, TRUE);
}

}  // namespace

void start_on_first_item_when_opened_by_keys(GtkWidget* menu) {
  g_signal_connect(menu, "map", G_CALLBACK(&select_first_item_if_opened_by_keys), nullptr);
}

namespace {

void append_entries(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
                    const MenuActions& actions);

GtkWidget* render_entry(const MenuEntry& entry, const MenuActions& actions) {
  if (const auto* submenu = std::get_if<SubmenuModel>(&entry)) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(to_mnemonic_label(submenu->title()).c_str());
    GtkWidget* menu = gtk_menu_new();
    start_on_first_item_when_opened_by_keys(menu);
    if (auto children = submenu->entries())
      append_entries(GTK_MENU_SHELL(menu), *children, actions);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    return item;
  }
  if (const auto* text = std::get_if<TextMenuItem>(&entry)) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(to_mnemonic_label(text->text()).c_str());
    gtk_widget_set_sensitive(item, text->enabled() ? TRUE : FALSE);
    // The callback is copied into each handler, so items keep working after `actions` is gone; an
    // empty one makes activation do nothing.
    auto on_item = actions.on_item;
    connect_activate(item, [on_item, id = text->id()] {
      if (on_item) on_item(id);
    });
    return item;
  }
  const auto& stock = std::get<StockMenuItem>(entry);
  auto label = stock.label_text();
  if (!label) return gtk_separator_menu_item_new();
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(to_mnemonic_label(*label).c_str());
  auto on_stock = actions.on_stock;
  connect_activate(item, [on_stock, action = stock.action()] {
    if (on_stock) on_stock(action);
  });
  return item;
}

void append_entries(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
                    const MenuActions& actions) {
  for (const MenuEntry& entry : entries) {
    GtkWidget* item = render_entry(entry, actions);
    gtk_menu_shell_append(shell, item);
  }
}

}  // namespace

GtkWidget* build_menu_bar(const MenuModel& menu, const MenuActions& actions) {
  GtkWidget* bar = gtk_menu_bar_new();
  if (auto entries = menu.entries()) append_entries(GTK_MENU_SHELL(bar), *entries, actions);
  gtk_widget_show_all(bar);
  return bar;
}

}  // namespace tessora
