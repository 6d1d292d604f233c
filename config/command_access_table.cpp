/*
 * Builds the command-access table from the granted-command literals and a list of origin texts.
 * For each granted key it writes, per grant, one local-pages entry and then one entry per remote
 * origin, every entry limited to the window label "main". Each entry compiles a fresh label
 * pattern, and the first failed compile becomes the returned error string.
 */
#include "config/command_access_table.hpp"

#include "config/granted_commands.hpp"
#include "glob/window_label_pattern.hpp"

namespace tessora::config {
namespace {

// The error quotes the label text and appends the pattern compiler's own description.
Result<WindowLabelPattern, std::string> compile_label() {
  auto label = WindowLabelPattern::compile(kMainWindowLabel);
  if (!label) {
    return Err{"failed to compile window label pattern \"" + std::string(kMainWindowLabel) +
               "\": " + label.error().describe()};
  }
  return std::move(label).value();
}

Result<CommandAccessEntry, std::string> local_entry() {
  auto label = compile_label();
  if (!label) return Err{std::move(label).error()};
  std::vector<WindowLabelPattern> windows;
  windows.reserve(1);
  windows.push_back(std::move(label).value());
  return CommandAccessEntry{LocalPages{}, std::move(windows), {}, std::nullopt};
}

// The origin is compiled before the label, so a bad origin is reported even when the label would
// also fail.
Result<CommandAccessEntry, std::string> remote_entry(const std::string& text) {
  auto origin = OriginPattern::compile(text);
  if (!origin) {
    return Err{"failed to compile origin pattern \"" + text + "\": " + origin.error().message()};
  }
  auto label = compile_label();
  if (!label) return Err{std::move(label).error()};
  std::vector<WindowLabelPattern> windows;
  windows.reserve(1);
  windows.push_back(std::move(label).value());
  return CommandAccessEntry{std::move(origin).value(), std::move(windows), {}, std::nullopt};
}

}  // namespace

Result<CommandAccessTable, std::string> build_command_access_table(
    const std::vector<std::string>& remote_origins) {
  CommandAccessTable table;
  for (const GrantedCommand& command : kGrantedCommands) {
    std::string key(command.key);
    CommandAccessEntries entries;
    // With two grants and five origins this reserves 2 × (1 + 5) = 12 entries.
    entries.reserve(static_cast<std::size_t>(command.grants) * (1 + remote_origins.size()));
    // A key granted twice holds the first grant's entries, then the second's, nothing merged.
    for (int grant = 0; grant < command.grants; ++grant) {
      auto local = local_entry();
      if (!local) return Err{std::move(local).error()};
      entries.push_back(std::move(local).value());
      for (const std::string& text : remote_origins) {
        auto remote = remote_entry(text);
        if (!remote) return Err{std::move(remote).error()};
        entries.push_back(std::move(remote).value());
      }
    }
    // The keys are distinct, so nothing is replaced here.
    table.insert_entries(std::move(key), std::move(entries));
  }
  // The own-commands flag is set only after every key has been inserted.
  table.set_own_commands_checked(true);
  return table;
}

// Uses the five texts from remote_origin_texts.
Result<CommandAccessTable, std::string> build_command_access_table() {
  return build_command_access_table(remote_origin_texts());
}

}  // namespace tessora::config
