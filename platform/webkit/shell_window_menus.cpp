// The window's menu bar: the shell's own menu or a page's menu shown instead, and what their
// items do.
#include "webkit/gtk_menu_bar.hpp"
#include "webkit/gtk_page_menu.hpp"
#include "webkit/gtk_shell.hpp"
#include "webkit/shell_window.hpp"

namespace tessora {

// If a page menu is showing, it stays in the bar; the stored menu appears once the page menu is
// released.
void ShellWindow::show_menu(const std::shared_ptr<MenuModel>& menu) {
  app_menu_ = menu;
  draw_menu_bar();
}

// Rebuilds the bar from scratch each time. A page menu wins over the shell's menu, and with
// neither there is no bar.
void ShellWindow::draw_menu_bar() {
  if (menu_bar_ != nullptr) {
    gtk_widget_destroy(menu_bar_);
    menu_bar_ = nullptr;
  }
  if (page_accelerators_ != nullptr) {
    // Removing the group drops the window's only reference to it, which frees it.
    gtk_window_remove_accel_group(GTK_WINDOW(window_), page_accelerators_);
    page_accelerators_ = nullptr;
  }
  if (page_menu_) {
    PageMenuActions actions;
    actions.on_item = [this](const std::shared_ptr<MenuNode>& item) {
      page_menu_item_picked(item);
    };
    actions.on_predefined = [this](PredefinedAction action) { run_predefined_action(action); };
    page_accelerators_ = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window_), page_accelerators_);
    // After this unref the window holds the only reference, so removal in a later redraw frees the
    // group.
    g_object_unref(page_accelerators_);  // the window holds it
    menu_bar_ = build_page_menu_bar(*page_menu_, actions, page_accelerators_);
  } else if (app_menu_) {
    MenuActions actions;
    // Item picks go to the shell by id, through a pointer to the shell rather than to this window.
    GtkShell* shell = &shell_;
    actions.on_item = [shell](const std::string& id) { shell->menu_selected(id); };
    actions.on_stock = [this](StockAction action) { run_stock_action(action); };
    menu_bar_ = build_menu_bar(*app_menu_, actions);
  } else {
    // Nothing was built, so nothing is packed.
    return;
  }
  // Packed without expanding, so the bar takes only its natural height.
  gtk_box_pack_start(GTK_BOX(box_), menu_bar_, FALSE, FALSE, 0);
}

void ShellWindow::run_stock_action(StockAction action) {
  GtkWindow* window = gtk_window();
  switch (action) {
    case StockAction::CloseWindow:
      gtk_window_close(window);
      break;
    case StockAction::Quit:
      shell_.exit_program(0);
      break;
    // The editing commands act on whatever the webview's page has focused or selected.
    case StockAction::Undo:
      webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case StockAction::Redo:
      webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_REDO);
      break;
    case StockAction::Cut:
      webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case StockAction::Copy:
      webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case StockAction::Paste:
      webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case StockAction::SelectAll:
      webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case StockAction::Minimize:
      gtk_window_iconify(window);
      break;
    case StockAction::Maximize:
      // Unlike toggle_maximize, this maximizes even a window that is not resizable.
      if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
      else
        gtk_window_maximize(window);
      break;
    case StockAction::About:
      gtk_show_about_dialog(window, "program-name", shell_.product_name().c_str(), "version",
                            shell_.version().c_str(), nullptr);
      break;
    case StockAction::Separator:
      break;
  }
}

// The shell's own menu is not affected; only a shown page menu needs rebuilding after a change.
void ShellWindow::page_menus_changed() {
  if (page_menu_) draw_menu_bar();
}

void ShellWindow::page_menu_item_picked(const std::shared_ptr<MenuNode>& item) {
  // A check item flips its state before the event is sent, so the next redraw shows the new mark.
  // The event carries only the item's id.
  if (item->kind == MenuKind::Check) item->checked = !item->checked;
  deliver_event(std::string(kMenuEvent), nlohmann::json{{"id", item->id}});
}

// Every predefined action except Fullscreen maps to the stock action of the same name.
void ShellWindow::run_predefined_action(PredefinedAction action) {
  using P = PredefinedAction;
  switch (action) {
    case P::Separator:
      return;
    case P::Copy:
      return run_stock_action(StockAction::Copy);
    case P::Cut:
      return run_stock_action(StockAction::Cut);
    case P::Paste:
      return run_stock_action(StockAction::Paste);
    case P::SelectAll:
      return run_stock_action(StockAction::SelectAll);
    case P::Undo:
      return run_stock_action(StockAction::Undo);
    case P::Redo:
      return run_stock_action(StockAction::Redo);
    case P::Minimize:
      return run_stock_action(StockAction::Minimize);
    case P::Maximize:
      return run_stock_action(StockAction::Maximize);
    case P::CloseWindow:
      return run_stock_action(StockAction::CloseWindow);
    case P::Quit:
      return run_stock_action(StockAction::Quit);
    case P::About:
      return run_stock_action(StockAction::About);
    case P::Fullscreen: {
      GdkWindow* gdk = gtk_widget_get_window(window_);
      // An unrealized window has no GdkWindow and counts as not fullscreen, so it is asked to go
      // fullscreen.
      bool full = gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
      if (full)
        gtk_window_unfullscreen(gtk_window());
      else
        gtk_window_fullscreen(gtk_window());
      return;
    }
  }
}

}  // namespace tessora
