/*
 * Builds the menu model that the shell renders. Stock items take their text from a fixed table,
 * and text items are checked for an id. Submenus keep their entries in shared state, so every copy
 * sees edits made through take_entry_at and put_entry_at. platform_default assembles File, Edit,
 * Window and Help from stock entries. The two text helpers turn ampersand access keys either into
 * the toolkit's mnemonic form or into plain reading text.
 */
#include "menu_model.hpp"

namespace tessora {

namespace {

// Separator is the one listed action without text; the return after the switch covers values
// outside the enumeration.
std::optional<std::string> stock_text(StockAction action) {
  switch (action) {
    case StockAction::CloseWindow:
      return "&Close";
    case StockAction::Quit:
      return "E&xit";
    case StockAction::Undo:
      return "&Undo";
    case StockAction::Redo:
      return "&Redo";
    case StockAction::Separator:
      return std::nullopt;
    case StockAction::Cut:
      return "Cu&t";
    case StockAction::Copy:
      return "&Copy";
    case StockAction::Paste:
      return "&Paste";
    case StockAction::SelectAll:
      return "Select &All";
    case StockAction::Minimize:
      return "Mi&nimize";
    case StockAction::Maximize:
      return "Ma&ximize";
    case StockAction::About:
      return "&About";
  }
  return std::nullopt;
}

}  // namespace

StockMenuItem StockMenuItem::of(StockAction action) {
  return {action, stock_text(action)};
}

Result<std::string> StockMenuItem::label_text() const {
  if (!text_) return Err{std::string("a separator has no text")};
  return *text_;
}

Result<TextMenuItem> TextMenuItem::create(const ShellApp& /*app*/, MenuEntryId id, std::string text,
                                          bool enabled, std::optional<std::string> accelerator) {
  // Only the id is checked; empty text is accepted.
  if (id.empty()) return Err{std::string("a menu item needs an id")};
  return TextMenuItem(std::move(id), std::move(text), enabled, std::move(accelerator));
}

struct SubmenuModel::State {
  std::string title;
  std::vector<MenuEntry> entries;
};

SubmenuModel::SubmenuModel(std::string title, std::vector<MenuEntry> entries)
    : state_(std::make_shared<State>(State{std::move(title), std::move(entries)})) {}

const std::string& SubmenuModel::title() const {
  return state_->title;
}

Result<std::vector<MenuEntry>> SubmenuModel::entries() const {
  return state_->entries;
}

Result<MenuEntry> SubmenuModel::take_entry_at(std::size_t position) {
  auto& list = state_->entries;
  // Valid positions run from zero to size minus one, so on an empty list every position fails.
  if (position >= list.size()) {
    return Err{"no menu entry at position " + std::to_string(position)};
  }
  auto at = list.begin() + static_cast<std::ptrdiff_t>(position);
  MenuEntry taken = std::move(*at);
  list.erase(at);
  return taken;
}

Result<void> SubmenuModel::put_entry_at(MenuEntry entry, std::size_t position) {
  auto& list = state_->entries;
  // Unlike take_entry_at, the position may equal the size, which appends: with three entries, 3 is
  // accepted and 4 is rejected.
  if (position > list.size()) {
    return Err{"cannot insert a menu entry at position " + std::to_string(position)};
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
  return {};
}

MenuModel::MenuModel(std::vector<MenuEntry> entries) : entries_(std::move(entries)) {}

Result<std::vector<MenuEntry>> MenuModel::entries() const {
  return entries_;
}

Result<std::shared_ptr<MenuModel>> MenuModel::platform_default(const ShellApp& /*app*/) {
  using A = StockAction;
  // Each stock entry is built afresh, so CloseWindow appears in both File and Window as two
  // separate items.
  auto stock = [](A action) { return MenuEntry{StockMenuItem::of(action)}; };
  std::vector<MenuEntry> top;
  top.emplace_back(SubmenuModel("&File", {stock(A::CloseWindow), stock(A::Quit)}));
  top.emplace_back(
      SubmenuModel("&Edit", {stock(A::Undo), stock(A::Redo), stock(A::Separator), stock(A::Cut),
                             stock(A::Copy), stock(A::Paste), stock(A::SelectAll)}));
  top.emplace_back(
      SubmenuModel("&Window", {stock(A::Minimize), stock(A::Maximize), stock(A::CloseWindow)}));
  top.emplace_back(SubmenuModel("&Help", {stock(A::About)}));
  return std::make_shared<MenuModel>(std::move(top));
}

std::string to_mnemonic_label(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A doubled ampersand collapses to one literal ampersand, and a lone one becomes the
    // underscore. Literal underscores are doubled so they are shown rather than taken as
    // mnemonics. For example, "Save && _Exit" becomes "Save & __Exit".
    if (c == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

std::string without_access_key(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone ampersand is dropped and a doubled one is kept as one, so "Fish && &Chips" reads
    // "Fish & Chips".
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace tessora
