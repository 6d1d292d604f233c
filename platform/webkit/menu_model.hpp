// The application menu as a model the program edits before the shell renders it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/shell_app.hpp"
#include "base/result.hpp"

namespace tessora {

using MenuEntryId = std::string;

// What a menu selection handler receives for a pick.
struct MenuSelection {
  MenuEntryId id;
};

// Entries whose action and text the platform supplies.
enum class StockAction {
  CloseWindow,
  Quit,
  Undo,
  Redo,
  Separator,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Minimize,
  Maximize,
  About,
};

class StockMenuItem {
 public:
  static StockMenuItem of(StockAction action);
  StockAction action() const { return action_; }
  // The text with its access-key ampersand ("&About"); a separator has no text.
  Result<std::string> label_text() const;

 private:
  StockMenuItem(StockAction action, std::optional<std::string> text)
      : action_(action), text_(std::move(text)) {}
  StockAction action_;
  std::optional<std::string> text_;
};

class TextMenuItem {
 public:
  static Result<TextMenuItem> create(const ShellApp& app, MenuEntryId id, std::string text,
                                     bool enabled, std::optional<std::string> accelerator);
  const MenuEntryId& id() const { return id_; }
  const std::string& text() const { return text_; }
  bool enabled() const { return enabled_; }
  const std::optional<std::string>& accelerator() const { return accelerator_; }

 private:
  TextMenuItem(MenuEntryId id, std::string text, bool enabled, std::optional<std::string> accel)
      : id_(std::move(id)),
        text_(std::move(text)),
        enabled_(enabled),
        accelerator_(std::move(accel)) {}
  MenuEntryId id_;
  std::string text_;
  bool enabled_;
  std::optional<std::string> accelerator_;
};

class SubmenuModel;
using MenuEntry = std::variant<SubmenuModel, TextMenuItem, StockMenuItem>;

// A titled list of entries. Copies share the list, so an edit through one copy is seen by all,
// as with the menu handles of a native toolkit.
class SubmenuModel {
 public:
  SubmenuModel(std::string title, std::vector<MenuEntry> entries);
  const std::string& title() const;
  Result<std::vector<MenuEntry>> entries() const;
  // Removes and hands back the entry at `position`.
  Result<MenuEntry> take_entry_at(std::size_t position);
  // Inserts before the entry now at `position` (at the end when it equals the length).
  Result<void> put_entry_at(MenuEntry entry, std::size_t position);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

class MenuModel {
 public:
  explicit MenuModel(std::vector<MenuEntry> entries);
  // File, Edit, Window and Help with the platform's stock entries.
  static Result<std::shared_ptr<MenuModel>> platform_default(const ShellApp& app);
  Result<std::vector<MenuEntry>> entries() const;

 private:
  std::vector<MenuEntry> entries_;
};

// "&About" → "_About", "&&" → "&", "_" → "__": the toolkit's mnemonic form of an access key.
std::string to_mnemonic_label(std::string_view text);
// The text as the user reads it: "&About" → "About".
std::string without_access_key(std::string_view text);

}  // namespace tessora
