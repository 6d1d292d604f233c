/*
 * Turns a page URL into a CallerOrigin and applies the command-access table to a page's call.
 * decide_command_call parses the URL on each call and returns the admitted entries.
 * CallerOriginCache keeps the origin of the last URL, so repeated calls from one document skip the
 * parse; it then uses admit_command_call, which only answers yes or no. Both paths refuse an
 * unparsable URL. Both also let a key without '/' from a local page through when the table does
 * not check own commands.
 */
#include "access/command_gate.hpp"

#include "tessora/deployment.hpp"
#include "url/parsed_url.hpp"

namespace tessora {

std::optional<CallerOrigin> caller_origin_of(std::string_view page_url,
                                             std::span<const std::string_view> served_schemes) {
  auto parsed = url::parse_url(page_url);
  if (!parsed.ok()) return std::nullopt;
  url::ParsedUrl page = std::move(parsed).value();
  // A URL without a host compares as the empty host, so it is never local.
  const std::string host = page.host.value_or("");
  if (page.scheme == deployment::kLocalScheme && host == deployment::kLocalHost)
    return CallerOrigin::local();
  for (std::string_view scheme : served_schemes) {
    if (page.scheme == scheme && host == std::string(scheme) + ".localhost")
      return CallerOrigin::local();
  }
  return CallerOrigin::remote(std::move(page));
}

std::string command_not_allowed_text(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

namespace {

// A command of the program's own (a key without a group) called from a local page passes without
// entries when the table does not check the program's own commands.
bool passes_unchecked(const CommandAccessTable& table, std::string_view key,
                      const CallerOrigin& caller) {
  // "updater/check" contains '/' and so always goes to the table; "open_file" has no '/' and may
  // pass unchecked.
  const bool own_command = key.find('/') == std::string_view::npos;
  return own_command && caller.is_local() && !table.own_commands_checked();
}

}  // namespace

Result<void, std::string> admit_command_call(const CommandAccessTable& table, std::string_view key,
                                             std::string_view window_label,
                                             std::string_view webview_label,
                                             const CallerOrigin& caller) {
  if (passes_unchecked(table, key, caller)) return {};
  if (!table.admits_call(key, window_label, webview_label, caller))
    return Err{command_not_allowed_text(key)};
  return {};
}

const std::optional<CallerOrigin>& CallerOriginCache::origin_of(std::string_view page_url) {
  if (!filled_ || page_url_ != page_url) {
    // Clearing the flag first means that if parsing or assign throws, the cache reads as empty. It
    // then never pairs a new URL with an old origin.
    filled_ = false;  // until both halves are in place
    origin_ = caller_origin_of(page_url, served_schemes_);
    page_url_.assign(page_url);
    filled_ = true;
  }
  // The reference stays valid only until origin_of is called with a different URL.
  return origin_;
}

Result<void, std::string> CallerOriginCache::decide(const CommandAccessTable& table,
                                                    std::string_view key,
                                                    const CommandCallSource& source) {
  const std::optional<CallerOrigin>& caller = origin_of(source.page_url);
  // A nullopt origin is cached too, so further calls from an unparsable URL are refused without
  // parsing again.
  if (!caller) return Err{command_not_allowed_text(key)};
  return admit_command_call(table, key, source.window_label, source.webview_label, *caller);
}

Result<CommandAccessEntries, std::string> decide_command_call(
    const CommandAccessTable& table, std::string_view key, const CommandCallSource& source,
    std::span<const std::string_view> served_schemes) {
  const auto caller = caller_origin_of(source.page_url, served_schemes);
  if (!caller) return Err{command_not_allowed_text(key)};
  // An unchecked own command yields an empty entry list, which is success, not a refusal.
  if (passes_unchecked(table, key, *caller)) return CommandAccessEntries{};
  auto admitted = table.resolve_call(key, source.window_label, source.webview_label, *caller);
  if (!admitted) return Err{command_not_allowed_text(key)};
  return std::move(*admitted);
}

}  // namespace tessora
