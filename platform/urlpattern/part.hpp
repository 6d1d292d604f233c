// The parsed form of one component pattern: a list of parts, and the options it was parsed with.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::urlpattern_detail {

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class PartModifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type = PartType::FixedText;
  std::string value;  // fixed text, or the expression of a regexp part
  PartModifier modifier = PartModifier::None;
  std::string name;
  std::string prefix;
  std::string suffix;
};

struct PatternOptions {
  std::string delimiter;  // one code point, or empty
  std::string prefix;     // one code point, or empty
  bool ignore_case = false;
};

PatternOptions default_pattern_options();
PatternOptions hostname_pattern_options();
PatternOptions pathname_pattern_options();

// Canonicalizes fixed text of a component; raises a Canonicalize failure.
using EncodingCallback = std::function<std::string(std::string_view)>;

std::string_view modifier_text(PartModifier modifier);

}  // namespace tessora::urlpattern_detail
