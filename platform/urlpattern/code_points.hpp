// UTF-8 helpers: the pattern algorithms walk their input by code point.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessora::urlpattern_detail {

// Decodes the code point starting at `index` and moves `index` past it. A malformed byte is
// returned as U+FFFD and consumes one byte, so the walk always advances.
char32_t next_code_point(std::string_view text, std::size_t& index);

void append_code_point(std::string& out, char32_t cp);

bool is_ascii_digit(char32_t cp);

// IdentifierStart (first) or IdentifierPart of the JavaScript grammar.
bool is_valid_name_code_point(char32_t cp, bool first);

}  // namespace tessora::urlpattern_detail
