/*
 * Converts between the names pages write and the menu model's values (menu kinds, predefined
 * actions with their default texts, keyboard accelerators), and walks menu trees built from shared
 * MenuNode items. Lookups are linear scans over small constant tables, and each parse error lists
 * what was expected. The walks and the MenuNode destructor use explicit stacks instead of
 * recursion, because a page can build a chain as deep as it has nodes. holds_node and
 * find_menu_item skip nodes already seen, since one item can sit in several menus, while
 * measure_menu counts each appearance.
 */
#include "webkit/core/page_menu.hpp"

#include <array>
#include <cctype>
#include <unordered_set>
#include <utility>

namespace tessora {

namespace {

// One table serves both directions: menu_kind_name reads it by value and parse_menu_kind by name.
constexpr std::array<std::pair<MenuKind, std::string_view>, 6> kKinds{{
    {MenuKind::Menu, "Menu"},
    {MenuKind::MenuItem, "MenuItem"},
    {MenuKind::Predefined, "Predefined"},
    {MenuKind::Submenu, "Submenu"},
    {MenuKind::Check, "Check"},
    {MenuKind::Icon, "Icon"},
}};

struct PredefinedName {
  PredefinedAction action;
  std::string_view name;
  std::string_view text;
};

// The text column is what predefined_default_text returns, with its '&' kept as written; Separator
// has an empty text.
constexpr std::array<PredefinedName, 13> kPredefined{{
    {PredefinedAction::Separator, "Separator", ""},
    {PredefinedAction::Copy, "Copy", "&Copy"},
    {PredefinedAction::Cut, "Cut", "Cu&t"},
    {PredefinedAction::Paste, "Paste", "&Paste"},
    {PredefinedAction::SelectAll, "SelectAll", "Select &All"},
    {PredefinedAction::Undo, "Undo", "&Undo"},
    {PredefinedAction::Redo, "Redo", "&Redo"},
    {PredefinedAction::Minimize, "Minimize", "Mi&nimize"},
    {PredefinedAction::Maximize, "Maximize", "Ma&ximize"},
    {PredefinedAction::Fullscreen, "Fullscreen", "&Fullscreen"},
    {PredefinedAction::CloseWindow, "CloseWindow", "&Close"},
    {PredefinedAction::Quit, "Quit", "E&xit"},
    {PredefinedAction::About, "About", "&About"},
}};

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Key names pages write, in lower case, and the toolkit's name for each.
constexpr std::array<std::pair<std::string_view, std::string_view>, 32> kNamedKeys{{
    {"plus", "plus"},           {"space", "space"},         {"tab", "Tab"},
    {"backspace", "BackSpace"}, {"delete", "Delete"},       {"insert", "Insert"},
    {"return", "Return"},       {"enter", "Return"},        {"up", "Up"},
    {"down", "Down"},           {"left", "Left"},           {"right", "Right"},
    {"arrowup", "Up"},          {"arrowdown", "Down"},      {"arrowleft", "Left"},
    {"arrowright", "Right"},    {"home", "Home"},           {"end", "End"},
    {"pageup", "Page_Up"},      {"pagedown", "Page_Down"},  {"escape", "Escape"},
    {"esc", "Escape"},          {"printscreen", "Print"},   {"minus", "minus"},
    {"comma", "comma"},         {"period", "period"},       {"slash", "slash"},
    {"backslash", "backslash"}, {"semicolon", "semicolon"}, {"equal", "equal"},
    {"quote", "apostrophe"},    {"backquote", "grave"},
}};

// A single character maps to itself in lower case if it is a letter or digit ("K" gives "k"), or
// to the toolkit's name if it is listed punctuation. A longer name is matched without regard to
// case, first as F1 to F24, then against kNamedKeys.
std::optional<std::string> key_name(std::string_view key) {
  if (key.size() == 1) {
    auto c = static_cast<unsigned char>(key[0]);
    if (std::isalnum(c) != 0) return std::string(1, static_cast<char>(std::tolower(c)));
    constexpr std::array<std::pair<char, std::string_view>, 11> kPunctuation{
        {{'-', "minus"},
         {'=', "equal"},
         {',', "comma"},
         {'.', "period"},
         {'/', "slash"},
         {'\\', "backslash"},
         {';', "semicolon"},
         {'\'', "apostrophe"},
         {'`', "grave"},
         {'[', "bracketleft"},
         {']', "bracketright"}}};
    for (auto [ch, name] : kPunctuation) {
      if (key[0] == ch) return std::string(name);
    }
    return std::nullopt;
  }
  std::string name = lower(key);
  // "F12" becomes "f12", number 12, giving "F12"; "f0", "f25" and "fx" give nothing, and a longer
  // word such as "four" goes on to kNamedKeys.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int number = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (std::isdigit(static_cast<unsigned char>(name[i])) == 0) return std::nullopt;
      number = number * 10 + (name[i] - '0');
    }
    if (number >= 1 && number <= 24) return "F" + std::to_string(number);
    return std::nullopt;
  }
  for (auto [written, toolkit] : kNamedKeys) {
    if (name == written) return std::string(toolkit);
  }
  return std::nullopt;
}

}  // namespace

std::string_view menu_kind_name(MenuKind kind) {
  for (auto [k, name] : kKinds) {
    if (k == kind) return name;
  }
  return "MenuItem";
}

Result<MenuKind> parse_menu_kind(std::string_view name) {
  for (auto [kind, known] : kKinds) {
    if (known == name) return kind;
  }
  return Err{"unknown menu kind \"" + std::string(name) +
             "\"; expected Menu, MenuItem, Predefined, Submenu, Check or Icon"};
}

Result<PredefinedAction> parse_predefined_action(std::string_view name) {
  for (const auto& entry : kPredefined) {
    if (entry.name == name) return entry.action;
  }
  // The expected names are built from kPredefined itself, so the message lists exactly the names
  // the loop above accepts.
  std::string known;
  for (const auto& entry : kPredefined) {
    if (!known.empty()) known += ", ";
    known += entry.name;
  }
  return Err{"unknown predefined menu item \"" + std::string(name) + "\"; expected one of " +
             known};
}

std::string predefined_default_text(PredefinedAction action) {
  for (const auto& entry : kPredefined) {
    if (entry.action == action) return std::string(entry.text);
  }
  return {};
}

// Every part before the last is a modifier, and the last is the key. Modifiers ignore case, and
// repeating one only sets it again: "CmdOrCtrl+Shift+S" sets control and shift, with key "s".
Result<Accelerator> parse_accelerator(std::string_view text) {
  auto invalid = [&] { return Err{"invalid accelerator \"" + std::string(text) + "\""}; };
  Accelerator accelerator;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    // "Ctrl++" names the plus key: a '+' right after a separator is the key itself.
    if (plus == start && plus + 1 == text.size()) plus = std::string_view::npos;
    std::string_view part =
        text.substr(start, plus == std::string_view::npos ? plus : plus - start);
    // An empty part, from a leading '+' or from two separators before a key as in "Ctrl++A", is
    // refused.
    if (part.empty()) return invalid();
    if (plus == std::string_view::npos) {
      auto key = key_name(part == "+" ? "plus" : part);
      if (!key) return invalid();
      accelerator.key = *key;
      return accelerator;
    }
    std::string modifier = lower(part);
    // All six control spellings, including the cmd ones, set the same control flag.
    if (modifier == "ctrl" || modifier == "control" || modifier == "cmdorctrl" ||
        modifier == "commandorcontrol" || modifier == "cmd" || modifier == "command") {
      accelerator.control = true;
    } else if (modifier == "shift") {
      accelerator.shift = true;
    } else if (modifier == "alt" || modifier == "option") {
      accelerator.alt = true;
    } else if (modifier == "super" || modifier == "meta") {
      accelerator.super = true;
    } else {
      return invalid();
    }
    start = plus + 1;
    // A trailing separator, as in "Ctrl+", leaves no key and is refused.
    if (start >= text.size()) return invalid();
  }
}

bool has_items(MenuKind kind) {
  return kind == MenuKind::Menu || kind == MenuKind::Submenu;
}

bool has_text(MenuKind kind) {
  return kind != MenuKind::Menu;
}

namespace {

// Visits each node below `menu` once, depth first in item order, until `stop` answers true. Pages
// build menus by many calls, so a tree can be as deep as it has nodes, and the same item can sit
// in many menus: no recursion, and a shared item is looked at once.
template <class Stop>
const MenuNode* first_below(const MenuNode& menu, Stop stop) {
  std::vector<const MenuNode*> pending;
  std::unordered_set<const MenuNode*> seen;
  auto push_items = [&](const MenuNode& node) {
    for (auto it = node.items.rbegin(); it != node.items.rend(); ++it) pending.push_back(it->get());
  };
  // Children are pushed in reverse so that the first item is popped first, keeping item order; the
  // starting menu itself is never passed to stop.
  push_items(menu);
  while (!pending.empty()) {
    const MenuNode* node = pending.back();
    pending.pop_back();
    // A node reached again through another menu is skipped before stop runs, which also keeps a
    // cycle from looping forever.
    if (!seen.insert(node).second) continue;
    if (stop(*node)) return node;
    push_items(*node);
  }
  return nullptr;
}

}  // namespace

MenuNode::~MenuNode() {
  // A chain of submenus is released one node at a time, not by a recursion as deep as the chain.
  std::vector<std::shared_ptr<MenuNode>> pending = std::move(items);
  while (!pending.empty()) {
    std::shared_ptr<MenuNode> node = std::move(pending.back());
    pending.pop_back();
    // A node also held elsewhere is left whole. A node this loop alone owns hands its children to
    // the stack, so when it is dropped at the end of the iteration, its own destructor finds no
    // items and goes no deeper.
    if (node.use_count() == 1) {
      for (auto& child : node->items) pending.push_back(std::move(child));
      node->items.clear();
    }
  }
}

bool contains_node(const MenuNode& node, const MenuNode* container) {
  if (&node == container) return true;
  return holds_node(node, container);
}

bool holds_node(const MenuNode& menu, const MenuNode* node) {
  return first_below(menu, [node](const MenuNode& n) { return &n == node; }) != nullptr;
}

std::shared_ptr<MenuNode> find_menu_item(const MenuNode& menu, std::string_view id) {
  // The answer shares ownership with the menu that holds it: found again among its container's
  // items.
  std::vector<const MenuNode*> pending{&menu};
  std::unordered_set<const MenuNode*> seen;
  while (!pending.empty()) {
    const MenuNode* node = pending.back();
    pending.pop_back();
    if (!seen.insert(node).second) continue;
    for (const auto& child : node->items) {
      // Children are compared before any of them is descended into, so a match among a menu's own
      // items wins over a deeper one. The menu passed in is never compared itself.
      if (child->id == id) return child;
    }
    for (auto it = node->items.rbegin(); it != node->items.rend(); ++it)
      pending.push_back(it->get());
  }
  return nullptr;
}

MenuExtent measure_menu(const MenuNode& menu, std::size_t largest_entries) {
  // Counted as drawn: an item that sits in two menus is drawn twice.
  MenuExtent extent;
  // No seen set: a shared item counts once for each menu it appears in. The walk stops as soon as
  // entries pass largest_entries: with a cap of 2 and three leaf items, it returns entries 3 and
  // depth 0, since depth grows only as nodes are popped.
  std::vector<std::pair<const MenuNode*, std::size_t>> pending{{&menu, 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    // The top menu is depth 0, so a menu whose items are all leaves measures depth 1.
    if (depth > extent.depth) extent.depth = depth;
    for (const auto& child : node->items) {
      if (++extent.entries > largest_entries) return extent;
      pending.emplace_back(child.get(), depth + 1);
    }
  }
  return extent;
}

}  // namespace tessora
