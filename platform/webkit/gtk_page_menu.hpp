// Renders a menu that a page built as a GTK menu bar or as a context menu.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "webkit/core_commands/page_menu.hpp"

namespace tessora {

struct PageMenuActions {
  // A text, check or icon item was picked (a check item has already changed its mark on screen).
  std::function<void(const std::shared_ptr<MenuNode>& item)> on_item;
  std::function<void(PredefinedAction action)> on_predefined;
};

// A new, floating menu bar of the menu's items; accelerators are added to `accelerators`.
GtkWidget* build_page_menu_bar(const MenuNode& menu, const PageMenuActions& actions,
                               GtkAccelGroup* accelerators);
// A new, floating context menu of the menu's items.
GtkWidget* build_page_popup_menu(const MenuNode& menu, const PageMenuActions& actions);

}  // namespace tessora
