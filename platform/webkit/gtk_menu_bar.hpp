// Renders a MenuModel as a GTK menu bar.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "webkit/menu_model.hpp"

namespace tessora {

struct MenuActions {
  std::function<void(const std::string& id)> on_item;
  std::function<void(StockAction action)> on_stock;
};

// Runs `action` each time the menu item is activated; the action lives as long as the item.
void connect_activate(GtkWidget* item, std::function<void()> action);

// GTK opens a menu from F10, and the next one from the arrow keys, with no item selected: the
// first Return then only selects the first item, and only a second one picks it. A menu opened
// from the keyboard starts on its first enabled item instead, as one opened by its access key
// does, so Return picks the item that shows highlighted. Menus opened by the pointer are left as
// they are.
void start_on_first_item_when_opened_by_keys(GtkWidget* menu);

// A new, floating menu bar; access keys ("&File") become mnemonics.
GtkWidget* build_menu_bar(const MenuModel& menu, const MenuActions& actions);

}  // namespace tessora
