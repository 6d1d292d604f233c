// Text generated from a part list: the matcher's regular expression and the normalized pattern
// string that a compiled component reports.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "urlpattern/part.hpp"

namespace tessora::urlpattern_detail {

inline constexpr std::string_view kFullWildcardRegexp = ".*";

std::string escape_regexp_string(std::string_view input);
std::string escape_pattern_string(std::string_view input);

// The expression a bare ":name" stands for: one or more code points up to the delimiter.
std::string segment_wildcard_regexp(const PatternOptions& options);

struct RegexpAndNames {
  std::string regexp;
  std::vector<std::string> names;
};

RegexpAndNames generate_regexp_and_names(const std::vector<Part>& parts,
                                         std::string_view segment_wildcard);

std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options);

}  // namespace tessora::urlpattern_detail
