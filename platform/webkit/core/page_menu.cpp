#include "webkit/core/page_menu.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace tessora {

namespace {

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

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Key names pages write, in lower case, and the toolkit's name for each.
constexpr std::array<std::pair<std::string_view, std::string_view>, 32> kNamedKeys{{
    {"plus", "plus"}, {"space", "space"}, {"tab", "Tab"}, {"backspace", "BackSpace"},
    {"delete", "Delete"}, {"insert", "Insert"}, {"return", "Return"}, {"enter", "Return"},
    {"up", "Up"}, {"down", "Down"}, {"left", "Left"}, {"right", "Right"},
    {"arrowup", "Up"}, {"arrowdown", "Down"}, {"arrowleft", "Left"}, {"arrowright", "Right"},
    {"home", "Home"}, {"end", "End"}, {"pageup", "Page_Up"}, {"pagedown", "Page_Down"},
    {"escape", "Escape"}, {"esc", "Escape"}, {"printscreen", "Print"}, {"minus", "minus"},
    {"comma", "comma"}, {"period", "period"}, {"slash", "slash"}, {"backslash", "backslash"},
    {"semicolon", "semicolon"}, {"equal", "equal"}, {"quote", "apostrophe"}, {"backquote", "grave"},
}};

std::optional<std::string> key_name(std::string_view key) {
  if (key.size() == 1) {
    auto c = static_cast<unsigned char>(key[0]);
    if (std::isalnum(c) != 0) return std::string(1, static_cast<char>(std::tolower(c)));
    constexpr std::array<std::pair<char, std::string_view>, 11> kPunctuation{{
        {'-', "minus"}, {'=', "equal"}, {',', "comma"}, {'.', "period"}, {'/', "slash"},
        {'\\', "backslash"}, {';', "semicolon"}, {'\'', "apostrophe"}, {'`', "grave"},
        {'[', "bracketleft"}, {']', "bracketright"}}};
    for (auto [ch, name] : kPunctuation) {
      if (key[0] == ch) return std::string(name);
    }
    return std::nullopt;
  }
  std::string name = lower(key);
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
  std::string known;
  for (const auto& entry : kPredefined) {
    if (!known.empty()) known += ", ";
    known += entry.name;
  }
  return Err{"unknown predefined menu item \"" + std::string(name) + "\"; expected one of " + known};
}

std::string_view predefined_action_name(PredefinedAction action) {
  for (const auto& entry : kPredefined) {
    if (entry.action == action) return entry.name;
  }
  return "Separator";
}

std::string predefined_default_text(PredefinedAction action) {
  for (const auto& entry : kPredefined) {
    if (entry.action == action) return std::string(entry.text);
  }
  return {};
}

Result<Accelerator> parse_accelerator(std::string_view text) {
  auto invalid = [&] { return Err{"invalid accelerator \"" + std::string(text) + "\""}; };
  Accelerator accelerator;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    // "Ctrl++" names the plus key: a '+' right after a separator is the key itself.
    if (plus == start && plus + 1 == text.size()) plus = std::string_view::npos;
    std::string_view part = text.substr(start, plus == std::string_view::npos ? plus : plus - start);
    if (part.empty()) return invalid();
    if (plus == std::string_view::npos) {
      auto key = key_name(part == "+" ? "plus" : part);
      if (!key) return invalid();
      accelerator.key = *key;
      return accelerator;
    }
    std::string modifier = lower(part);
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
    if (start >= text.size()) return invalid();
  }
}

bool has_items(MenuKind kind) { return kind == MenuKind::Menu || kind == MenuKind::Submenu; }

bool has_text(MenuKind kind) { return kind != MenuKind::Menu; }

bool contains_node(const MenuNode& node, const MenuNode* container) {
  if (&node == container) return true;
  for (const auto& child : node.items) {
    if (contains_node(*child, container)) return true;
  }
  return false;
}

bool holds_node(const MenuNode& menu, const MenuNode* node) {
  for (const auto& child : menu.items) {
    if (child.get() == node || holds_node(*child, node)) return true;
  }
  return false;
}

std::shared_ptr<MenuNode> find_menu_item(const MenuNode& menu, std::string_view id) {
  for (const auto& child : menu.items) {
    if (child->id == id) return child;
    if (auto found = find_menu_item(*child, id)) return found;
  }
  return nullptr;
}

}  // namespace tessora
