/*
 * Renders a tree of MenuNode as a GTK menu bar or as a popup menu. render turns each node into an
 * item by its kind, recursing through append_items for menus and submenus, and wires activation
 * through connect_activate with copies of the PageMenuActions callbacks. Accelerators take one of
 * two paths. With an accelerator group (the bar), they are installed so the keys trigger the
 * items. Without one (the popup), they are only drawn in the item's label. Icons are copied out of
 * the page's image and shown at 16 by 16 pixels.
 */
#include "webkit/gtk_page_menu.hpp"

#include "core/gobject_handle.hpp"
#include "webkit/gtk_menu_bar.hpp"
#include "webkit/menu_model.hpp"

namespace tessora {

namespace {

// Expects tightly packed 8-bit RGBA rows: a 20 by 10 image gives an 80-byte rowstride and 800
// bytes in all. The destroy callback frees the copy together with the pixbuf.
GdkPixbuf* pixbuf_of(const PageImage& image) {
  // The pixbuf owns a copy: the page may close the image while the menu is shown.
  auto* copy = static_cast<guchar*>(g_memdup2(image.rgba.data(), image.rgba.size()));
  return gdk_pixbuf_new_from_data(
      copy, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.width * 4),
      [](guchar* pixels, gpointer) { g_free(pixels); }, nullptr);
}

GtkWidget* icon_item(const MenuNode& node) {
  GtkWidget* item = gtk_menu_item_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  // An icon with a zero width or height is skipped; any other is scaled to 16 by 16 whatever its
  // aspect, and the full-size pixbuf is released once the image holds the scaled one.
  if (node.icon && node.icon->width > 0 && node.icon->height > 0) {
    glib::Object<GdkPixbuf> full = glib::adopt(pixbuf_of(*node.icon));
    glib::Object<GdkPixbuf> small =
        glib::adopt(gdk_pixbuf_scale_simple(full.get(), 16, 16, GDK_INTERP_BILINEAR));
    gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(small.get()), FALSE, FALSE, 0);
  }
  // The label must stay the box's last child, because add_accelerator looks for it there to show a
  // popup's keys. Tying it to the item makes it display the item's accelerators.
  GtkWidget* label = gtk_accel_label_new(nullptr);
  gtk_label_set_text_with_mnemonic(GTK_LABEL(label), to_mnemonic_label(node.text).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
  gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(item), box);
  return item;
}

void add_accelerator(GtkWidget* item, const MenuNode& node, GtkAccelGroup* accelerators) {
  if (!node.accelerator) return;
  guint key = gdk_keyval_from_name(node.accelerator->key.c_str());
  // Unknown key names map to GDK_KEY_VoidSymbol, and such an accelerator is dropped instead of
  // bound.
  if (key == GDK_KEY_VoidSymbol || key == 0) return;
  int modifiers = 0;
  if (node.accelerator->control) modifiers |= GDK_CONTROL_MASK;
  if (node.accelerator->shift) modifiers |= GDK_SHIFT_MASK;
  if (node.accelerator->alt) modifiers |= GDK_MOD1_MASK;
  if (node.accelerator->super) modifiers |= GDK_SUPER_MASK;
  if (accelerators != nullptr) {
    gtk_widget_add_accelerator(item, "activate", accelerators, key,
                               static_cast<GdkModifierType>(modifiers), GTK_ACCEL_VISIBLE);
    return;
  }
  // A context menu shows the keys without owning them.
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
  // An icon item's child is its box, whose last child is the accel label from icon_item; for the
  // other items the child itself is checked as an accel label.
  if (GTK_IS_BOX(label)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(label));
    label = GTK_WIDGET(g_list_last(children)->data);
    g_list_free(children);
  }
  if (GTK_IS_ACCEL_LABEL(label)) {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, static_cast<GdkModifierType>(modifiers));
  }
}

void append_items(GtkMenuShell* shell, const MenuNode& menu, const PageMenuActions& actions,
                  GtkAccelGroup* accelerators);

GtkWidget* render(const std::shared_ptr<MenuNode>& node, const PageMenuActions& actions,
                  GtkAccelGroup* accelerators) {
  GtkWidget* item = nullptr;
  switch (node->kind) {
    case MenuKind::Menu:
    case MenuKind::Submenu: {
      item = gtk_menu_item_new_with_mnemonic(to_mnemonic_label(node->text).c_str());
      GtkWidget* submenu = gtk_menu_new();
      start_on_first_item_when_opened_by_keys(submenu);
      // The submenu shares the group so that its items' accelerators are active and shown; a popup
      // passes null and installs none.
      if (accelerators != nullptr) gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
      append_items(GTK_MENU_SHELL(submenu), *node, actions, accelerators);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
      break;
    }
    case MenuKind::Predefined: {
      // A separator returns before the sensitivity step and gets no handler.
      if (node->predefined == PredefinedAction::Separator) return gtk_separator_menu_item_new();
      item = gtk_menu_item_new_with_mnemonic(to_mnemonic_label(node->text).c_str());
      auto on_predefined = actions.on_predefined;
      connect_activate(item, [on_predefined, action = node->predefined] {
        if (on_predefined) on_predefined(action);
      });
      break;
    }
    case MenuKind::MenuItem:
    case MenuKind::Check:
    case MenuKind::Icon: {
      if (node->kind == MenuKind::Check) {
        item = gtk_check_menu_item_new_with_mnemonic(to_mnemonic_label(node->text).c_str());
        // Set before the handler exists: setting the mark activates the item.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked ? TRUE : FALSE);
      } else if (node->kind == MenuKind::Icon) {
        item = icon_item(*node);
      } else {
        item = gtk_menu_item_new_with_mnemonic(to_mnemonic_label(node->text).c_str());
      }
      add_accelerator(item, *node, accelerators);
      auto on_item = actions.on_item;
      // Held weakly, so the menu does not keep the node alive; once the node is gone, activating
      // its item does nothing.
      std::weak_ptr<MenuNode> weak = node;
      connect_activate(item, [on_item, weak] {
        auto held = weak.lock();
        if (held && on_item) on_item(held);
      });
      break;
    }
  }
  gtk_widget_set_sensitive(item, node->enabled ? TRUE : FALSE);
  return item;
}

void append_items(GtkMenuShell* shell, const MenuNode& menu, const PageMenuActions& actions,
                  GtkAccelGroup* accelerators) {
  for (const auto& child : menu.items)
    gtk_menu_shell_append(shell, render(child, actions, accelerators));
}

}  // namespace

GtkWidget* build_page_menu_bar(const MenuNode& menu, const PageMenuActions& actions,
                               GtkAccelGroup* accelerators) {
  GtkWidget* bar = gtk_menu_bar_new();
  append_items(GTK_MENU_SHELL(bar), menu, actions, accelerators);
  gtk_widget_show_all(bar);
  return bar;
}

GtkWidget* build_page_popup_menu(const MenuNode& menu, const PageMenuActions& actions) {
  GtkWidget* popup = gtk_menu_new();
  // With no accelerator group, the popup only draws its items' keys next to their labels.
  append_items(GTK_MENU_SHELL(popup), menu, actions, nullptr);
  gtk_widget_show_all(popup);
  return popup;
}

}  // namespace tessora
