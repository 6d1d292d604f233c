/*
 * Implements the command-access table's inserts and its two call decisions, which share one order.
 * A call is refused first when any denied entry under the key matches the caller's origin. It is
 * then admitted by allowed entries whose origin and labels both match. admits_call stops at the
 * first admitting entry, while resolve_call copies every one of them.
 */
#include "access/command_access_table.hpp"

namespace tessora {
namespace {

std::optional<CommandAccessEntries> insert_or_replace(CommandEntryMap& map, std::string key,
                                                      CommandAccessEntries entries) {
  // try_emplace does not move from `entries` when the key exists, so the list can still replace
  // the old one, which is handed back.
  auto [it, inserted] = map.try_emplace(std::move(key), std::move(entries));
  if (inserted) return std::nullopt;
  std::optional<CommandAccessEntries> previous(std::move(it->second));
  it->second = std::move(entries);
  return previous;
}

}  // namespace

bool entry_origin_matches(const CommandAccessEntry& entry, const CallerOrigin& caller) {
  // A local entry never admits a remote caller. A remote entry never admits a local caller,
  // because a local caller has no page components.
  if (entry.is_local()) return caller.is_local();
  const UrlComponentTexts* page = caller.page_components();
  return page != nullptr && entry.remote_origin()->matches(*page);
}

bool entry_labels_match(const CommandAccessEntry& entry, std::string_view window_label,
                        std::string_view webview_label) {
  // Either list suffices. An entry with both lists empty never matches any labels.
  for (const auto& p : entry.webview_patterns) {
    if (p.matches(webview_label)) return true;
  }
  for (const auto& p : entry.window_patterns) {
    if (p.matches(window_label)) return true;
  }
  return false;
}

std::optional<CommandAccessEntries> CommandAccessTable::insert_entries(
    std::string key, CommandAccessEntries entries) {
  return insert_or_replace(allowed_, std::move(key), std::move(entries));
}

std::optional<CommandAccessEntries> CommandAccessTable::insert_denied_entries(
    std::string key, CommandAccessEntries entries) {
  return insert_or_replace(denied_, std::move(key), std::move(entries));
}

bool CommandAccessTable::admits_call(std::string_view key, std::string_view window_label,
                                     std::string_view webview_label,
                                     const CallerOrigin& caller) const {
  if (auto denied = denied_.find(key); denied != denied_.end()) {
    for (const auto& entry : denied->second) {
      // Denied entries are checked by origin alone: window and webview labels play no part in a
      // refusal.
      if (entry_origin_matches(entry, caller)) return false;
    }
  }
  const auto allowed = allowed_.find(key);
  // A key with no allowed entries is refused.
  if (allowed == allowed_.end()) return false;
  for (const auto& entry : allowed->second) {
    if (entry_origin_matches(entry, caller) &&
        entry_labels_match(entry, window_label, webview_label)) {
      return true;
    }
  }
  return false;
}

std::optional<CommandAccessEntries> CommandAccessTable::resolve_call(
    std::string_view key, std::string_view window_label, std::string_view webview_label,
    const CallerOrigin& caller) const {
  if (auto denied = denied_.find(key); denied != denied_.end()) {
    for (const auto& entry : denied->second) {
      if (entry_origin_matches(entry, caller)) return std::nullopt;
    }
  }
  const auto allowed = allowed_.find(key);
  if (allowed == allowed_.end()) return std::nullopt;
  CommandAccessEntries kept;
  for (const auto& entry : allowed->second) {
    if (entry_origin_matches(entry, caller) &&
        entry_labels_match(entry, window_label, webview_label)) {
      kept.push_back(entry);
    }
  }
  // An empty match list is reported as a refusal, so an admitted result always holds at least one
  // entry.
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace tessora
