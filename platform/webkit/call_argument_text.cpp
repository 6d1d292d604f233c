/*
 * Bounds and parses argument JSON from a page: the size cap, then a bracket-depth scan done
 * without parsing, then the JSON parser, stopping at the first failure with an error text.
 */
#include "webkit/call_argument_text.hpp"

#include <string>

namespace tessora {

std::size_t argument_nesting(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    // Brackets inside strings don't count; a backslash makes the next character literal, so \"
    // does not close the string.
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) deepest = depth;
        // Returns as soon as the limit is passed: "[[[" with limit 2 gives 3 without scanning
        // further.
        if (deepest > limit) return deepest;
        break;
      case ']':
      case '}':
        // Unmatched closers are ignored rather than wrapping the unsigned depth; the parser
        // rejects such text.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

Result<nlohmann::json> parse_call_arguments(std::string_view text) {
  // Most calls carry no arguments; their text need not go through the parser.
  if (text == "{}") return nlohmann::json::object();
  if (text.size() > kLargestArgumentText) {
    return Err{"the command arguments are larger than " +
               std::to_string(kLargestArgumentText / (1024 * 1024)) + " MiB"};
  }
  if (argument_nesting(text, kDeepestArgumentNesting) > kDeepestArgumentNesting) {
    return Err{"the command arguments nest deeper than " + std::to_string(kDeepestArgumentNesting) +
               " levels"};
  }
  // Parsing without exceptions yields a discarded value for invalid JSON, tested next.
  nlohmann::json arguments = nlohmann::json::parse(text, nullptr, false);
  if (arguments.is_discarded()) return Err{std::string("the command arguments are not JSON")};
  return arguments;
}

}  // namespace tessora
