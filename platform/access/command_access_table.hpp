// Which commands the pages may call, from which origins, in which windows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/command_access_entry.hpp"

namespace tessora {

using CommandAccessEntries = std::vector<CommandAccessEntry>;
// Keys compare byte for byte (std::string's ordering is unsigned byte order), with no folding.
using CommandEntryMap = std::map<std::string, CommandAccessEntries, std::less<>>;
using ScopeValue = nlohmann::json;

class CommandAccessTable {
 public:
  // Puts `entries` under `key`; a present key keeps its place and the list it held is returned.
  std::optional<CommandAccessEntries> insert_entries(std::string key, CommandAccessEntries entries);
  std::optional<CommandAccessEntries> insert_denied_entries(std::string key,
                                                            CommandAccessEntries entries);

  // Copies of the entries of `key` that admit the call, in table order; nullopt when refused.
  // A denied entry whose origin matches the caller refuses the call before anything else.
  std::optional<CommandAccessEntries> resolve_call(std::string_view key,
                                                   std::string_view window_label,
                                                   std::string_view webview_label,
                                                   const CallerOrigin& caller) const;

  // The same decision without copying anything: whether at least one entry admits the call.
  bool admits_call(std::string_view key, std::string_view window_label,
                   std::string_view webview_label, const CallerOrigin& caller) const;

  const CommandEntryMap& allowed_commands() const { return allowed_; }
  const CommandEntryMap& denied_commands() const { return denied_; }
  const std::map<std::uint64_t, ScopeValue>& command_scopes() const { return command_scopes_; }

  // When set, the program's own commands are checked against the table for local pages too.
  bool own_commands_checked() const { return own_commands_checked_; }
  void set_own_commands_checked(bool checked) { own_commands_checked_ = checked; }

 private:
  CommandEntryMap allowed_;
  CommandEntryMap denied_;
  std::map<std::uint64_t, ScopeValue> command_scopes_;
  bool own_commands_checked_ = false;
};

}  // namespace tessora
