// Turns one component's pattern string into its part list.
#pragma once

#include <string_view>
#include <vector>

#include "urlpattern/part.hpp"

namespace tessora::urlpattern_detail {

// Raises Tokenize, Parse or Canonicalize failures.
std::vector<Part> parse_pattern_string(std::string_view input, const PatternOptions& options,
                                       const EncodingCallback& encode);

}  // namespace tessora::urlpattern_detail
