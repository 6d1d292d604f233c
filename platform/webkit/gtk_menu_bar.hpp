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

// A new, floating menu bar; access keys ("&File") become mnemonics.
GtkWidget* build_menu_bar(const MenuModel& menu, const MenuActions& actions);

}  // namespace tessora
