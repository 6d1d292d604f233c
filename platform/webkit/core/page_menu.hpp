// Menus and menu items that pages build: a tree of nodes held in the page's resource table.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "webkit/core/page_image.hpp"
#include "webkit/core/resource_table.hpp"

namespace tessora {

// The event a page receives when one of its menu items is picked; the payload is {"id": <item id>}.
inline constexpr std::string_view kMenuEvent = "menu-event";

enum class MenuKind { Menu, MenuItem, Predefined, Submenu, Check, Icon };

// Entries whose action the shell supplies. Names as pages write them ("SelectAll").
enum class PredefinedAction {
  Separator,
  Copy,
  Cut,
  Paste,
  SelectAll,
  Undo,
  Redo,
  Minimize,
  Maximize,
  Fullscreen,
  CloseWindow,
  Quit,
  About,
};

// A key combination such as "CmdOrCtrl+Shift+S", checked when it is set.
struct Accelerator {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  std::string key;  // the key's name as the toolkit knows it: "s", "F5", "Delete", "plus"
};

struct MenuNode {
  MenuKind kind = MenuKind::MenuItem;
  ResourceId rid = 0;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;                         // Check
  std::optional<std::string> accelerator_text;  // as the page gave it
  std::optional<Accelerator> accelerator;
  std::shared_ptr<PageImage> icon;                            // Icon
  PredefinedAction predefined = PredefinedAction::Separator;  // Predefined
  std::vector<std::shared_ptr<MenuNode>> items;               // Menu, Submenu

  MenuNode() = default;
  MenuNode(const MenuNode&) = delete;
  MenuNode& operator=(const MenuNode&) = delete;
  ~MenuNode();
};

// What the toolkit would draw for a menu: its entries (an item in two menus counts twice) and
// the deepest level of submenus. Counting stops past `largest_entries`.
struct MenuExtent {
  std::size_t entries = 0;
  std::size_t depth = 0;
};
MenuExtent measure_menu(const MenuNode& menu, std::size_t largest_entries);

std::string_view menu_kind_name(MenuKind kind);
Result<MenuKind> parse_menu_kind(std::string_view name);
Result<PredefinedAction> parse_predefined_action(std::string_view name);
// The text a predefined entry shows when the page gives none ("Select All"); empty for a separator.
std::string predefined_default_text(PredefinedAction action);
Result<Accelerator> parse_accelerator(std::string_view text);

bool has_items(MenuKind kind);
bool has_text(MenuKind kind);
// True when `node` is `container` or holds it somewhere below: adding it would make a loop.
bool contains_node(const MenuNode& node, const MenuNode* container);
// The first node with `id` in the tree below `menu`, depth first; null when there is none.
std::shared_ptr<MenuNode> find_menu_item(const MenuNode& menu, std::string_view id);
// Whether `menu` holds `node` anywhere below it.
bool holds_node(const MenuNode& menu, const MenuNode* node);

}  // namespace tessora
