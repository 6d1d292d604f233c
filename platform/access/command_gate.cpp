#include "access/command_gate.hpp"

#include "tessora/deployment.hpp"
#include "url/parsed_url.hpp"

namespace tessora {

std::optional<CallerOrigin> caller_origin_of(std::string_view page_url,
                                             std::span<const std::string_view> served_schemes) {
  auto parsed = url::parse_url(page_url);
  if (!parsed.ok()) return std::nullopt;
  url::ParsedUrl page = std::move(parsed).value();
  const std::string host = page.host.value_or("");
  if (page.scheme == deployment::kLocalScheme && host == deployment::kLocalHost) return CallerOrigin::local();
  for (std::string_view scheme : served_schemes) {
    if (page.scheme == scheme && host == std::string(scheme) + ".localhost") return CallerOrigin::local();
  }
  return CallerOrigin::remote(std::move(page));
}

std::string command_not_allowed_text(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

Result<CommandAccessEntries, std::string> decide_command_call(const CommandAccessTable& table, std::string_view key,
                                                              const CommandCallSource& source,
                                                              std::span<const std::string_view> served_schemes) {
  const auto caller = caller_origin_of(source.page_url, served_schemes);
  if (!caller) return Err{command_not_allowed_text(key)};
  const bool own_command = key.find('/') == std::string_view::npos;
  if (own_command && caller->is_local() && !table.own_commands_checked()) return CommandAccessEntries{};
  auto admitted = table.resolve_call(key, source.window_label, source.webview_label, *caller);
  if (!admitted) return Err{command_not_allowed_text(key)};
  return std::move(*admitted);
}

}  // namespace tessora
