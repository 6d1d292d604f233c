// The arguments of a page's call as the bridge receives them: JSON text that a hostile page may
// have written by hand. Its size and nesting are checked before it is parsed, so that nothing
// downstream (copies, serialisation, the store, event delivery) meets a document deeper or larger
// than these bounds.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/result.hpp"

namespace tessora {

// Far above what any command takes: a picture's bytes, a store value, an event payload.
inline constexpr std::size_t kLargestArgumentText = 8 * 1024 * 1024;
inline constexpr std::size_t kDeepestArgumentNesting = 128;

// The deepest nesting of arrays and objects in `text`, counting no further than `limit` + 1.
// Exact for valid JSON; for other text it is only a bound that parsing then rejects anyway.
std::size_t argument_nesting(std::string_view text, std::size_t limit);

// The call's arguments: "{}" for none, else the parsed text within the bounds above; an error
// text for the page otherwise.
Result<nlohmann::json> parse_call_arguments(std::string_view text);

}  // namespace tessora
