/*
 * Builds the application menu with the platform's stock About entry swapped for the program's own
 * text item. It then installs the menu and routes that item's selection to an event for the window
 * labelled "main". The current menu is reused when there is one; otherwise the platform default is
 * made. The search, the swap and the install run in that order, and any menu error stops the chain
 * and is returned unchanged.
 */
#include "app_menu.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tessora {

namespace {

// The stock About item's label, mnemonic marker included, compared byte for byte.
constexpr std::string_view kStockAboutText = "&About";

struct AboutItemPlace {
  SubmenuModel submenu;
  std::size_t position;
};

// Only entries of top-level submenus are examined; nested submenus and the top level are not.
Result<std::optional<AboutItemPlace>> find_stock_about_item(const MenuModel& menu) {
  auto top = menu.entries();
  if (!top) return Err{top.error()};
  for (const MenuEntry& entry : *top) {
    const auto* submenu = std::get_if<SubmenuModel>(&entry);
    if (submenu == nullptr) continue;
    auto items = submenu->entries();
    if (!items) return Err{items.error()};
    for (std::size_t position = 0; position < items->size(); ++position) {
      const auto* stock = std::get_if<StockMenuItem>(&(*items)[position]);
      if (stock == nullptr) continue;
      auto text = stock->label_text();
      if (!text) continue;
      // The first match in top-level order wins; a stock item without label text is skipped.
      if (*text == kStockAboutText) return std::optional(AboutItemPlace{*submenu, position});
    }
  }
  return std::optional<AboutItemPlace>();
}

}  // namespace

Result<void> install_application_menu_with(const ShellApp& app, const StderrWriter& write) {
  std::shared_ptr<MenuModel> menu = app->current_menu();
  if (!menu) {
    auto made = MenuModel::platform_default(app);
    if (!made) return Err{made.error()};
    menu = std::move(*made);
  }

  auto found = find_stock_about_item(*menu);
  if (!found) return Err{found.error()};
  if (auto& place = *found) {
    // Created before anything is removed, so a failure leaves the menu as it was.
    auto item = TextMenuItem::create(app, std::string(kAboutItemId), std::string(kAboutItemText),
                                     true, std::nullopt);
    if (!item) return Err{item.error()};
    // Removing and then inserting at the same position leaves the new item where the stock one
    // stood.
    auto removed = place->submenu.take_entry_at(place->position);
    if (!removed) return Err{removed.error()};
    auto inserted = place->submenu.put_entry_at(std::move(*item), place->position);
    if (!inserted) return Err{inserted.error()};
  } else {
    write(
        "[menu] could not locate the default About item \u2014 leaving the platform About box "
        "in place\n");
  }

  auto previous = app->install_app_menu(std::move(menu));
  if (!previous) return Err{previous.error()};
  // Registered only after the install succeeds, so a failed install adds no handler.
  app->add_menu_selection_handler(&handle_menu_selection);
  return {};
}

Result<void> install_application_menu(const ShellApp& app) {
  return install_application_menu_with(app, write_stderr);
}

void handle_menu_selection(const ShellApp& app, const MenuSelection& selection) {
  // Other ids are ignored, and a failed publish is dropped.
  if (selection.id != kAboutItemId) return;
  (void)app->publish_event_to_label("main", kAboutEvent, nullptr);
}

}  // namespace tessora
