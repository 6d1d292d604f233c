// The access check that every page command call passes before it reaches a plugin or the
// program's command router.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "access/command_access_table.hpp"
#include "base/result.hpp"

namespace tessora {

struct CommandCallSource {
  std::string_view window_label;
  std::string_view webview_label;
  // The URL of the document that sent the call, as the webview committed it.
  std::string_view page_url;
};

// Local when the page has the scheme and host of the local asset origin, or the host
// "<scheme>.localhost" under one of `served_schemes` (the shell's own schemes, the local one
// always among them); remote otherwise. A page URL that does not parse yields nothing.
std::optional<CallerOrigin> caller_origin_of(std::string_view page_url,
                                             std::span<const std::string_view> served_schemes = {});

// "Command <key> not allowed by ACL".
std::string command_not_allowed_text(std::string_view key);

// The admitted entries, or the rejection text. A page URL that does not parse is refused.
// A command of the program's own (a key without a group) called from a local page passes
// without entries when the table does not check the program's own commands.
Result<CommandAccessEntries, std::string> decide_command_call(
    const CommandAccessTable& table, std::string_view key, const CommandCallSource& source,
    std::span<const std::string_view> served_schemes = {});

// The same rules for a caller whose origin is already known, answering only admitted or not:
// nothing is copied or allocated unless the call is refused.
Result<void, std::string> admit_command_call(const CommandAccessTable& table, std::string_view key,
                                             std::string_view window_label,
                                             std::string_view webview_label,
                                             const CallerOrigin& caller);

// The caller origin of the page URL asked about last. Every call of a document carries the same
// URL, so a document's calls parse it once; only one thread at a time may use a cache.
class CallerOriginCache {
 public:
  // `served_schemes` as for caller_origin_of; it must outlive the cache.
  explicit CallerOriginCache(std::span<const std::string_view> served_schemes = {})
      : served_schemes_(served_schemes) {}

  const std::optional<CallerOrigin>& origin_of(std::string_view page_url);

  // decide_command_call's rules without the admitted entries.
  Result<void, std::string> decide(const CommandAccessTable& table, std::string_view key,
                                   const CommandCallSource& source);

 private:
  std::span<const std::string_view> served_schemes_;
  bool filled_ = false;
  std::string page_url_;
  std::optional<CallerOrigin> origin_;
};

}  // namespace tessora
