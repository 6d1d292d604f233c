/*
 * Converts a part list back into text in two forms: an anchored regular expression with the list
 * of group names, and a normalized pattern string. Both generators walk the parts once and escape
 * literal text with their own set of special characters. They expand wildcard parts from the
 * options' segment expression or the fixed full-wildcard text. The pattern generator also looks at
 * each part's neighbours to decide where braces or a backslash keep a name or modifier from
 * binding to the wrong part.
 */
#include "urlpattern/pattern_strings.hpp"

#include "urlpattern/code_points.hpp"

namespace tessora::urlpattern_detail {
namespace {

// Works byte by byte. Multi-byte UTF-8 sequences pass unchanged because every special character is
// ASCII and no byte of such a sequence is below 0x80.
std::string escape_with(std::string_view input, std::string_view specials) {
  std::string result;
  result.reserve(input.size());
  for (char c : input) {
    if (specials.find(c) != std::string_view::npos) result.push_back('\\');
    result.push_back(c);
  }
  return result;
}

char32_t first_code_point(std::string_view text) {
  std::size_t i = 0;
  return next_code_point(text, i);
}

// Steps back over continuation bytes (10xxxxxx) to the lead byte of the final sequence. For "é"
// stored as C3 A9 it stops at offset 0 and decodes from there.
char32_t last_code_point(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0u) != 0x80u) break;
  }
  return next_code_point(text, start);
}

}  // namespace

std::string escape_regexp_string(std::string_view input) {
  return escape_with(input, ".+*?^${}()[]|/\\");
}

std::string escape_pattern_string(std::string_view input) {
  return escape_with(input, "+*?:{}()\\");
}

std::string segment_wildcard_regexp(const PatternOptions& options) {
  // The delimiters of the standard's own option sets, asked for at every component compile.
  if (options.delimiter.empty()) return "[^]+?";
  if (options.delimiter == "/") return "[^\\/]+?";
  if (options.delimiter == ".") return "[^\\.]+?";
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

RegexpAndNames generate_regexp_and_names(const std::vector<Part>& parts,
                                         std::string_view segment_wildcard) {
  RegexpAndNames out;
  std::string& result = out.regexp;
  result = "^";
  for (const Part& part : parts) {
    const std::string_view modifier = modifier_text(part.modifier);
    if (part.type == PartType::FixedText) {
      if (part.modifier == PartModifier::None) {
        result += escape_regexp_string(part.value);
      } else {
        result += "(?:" + escape_regexp_string(part.value) + ")";
        result += modifier;
      }
      continue;
    }
    // One name per non-literal part, in part order.
    out.names.push_back(part.name);
    std::string regexp_value = part.value;
    if (part.type == PartType::SegmentWildcard) {
      regexp_value = std::string(segment_wildcard);
    } else if (part.type == PartType::FullWildcard) {
      regexp_value = std::string(kFullWildcardRegexp);
    }
    // None and Optional wrap a single occurrence, so the modifier can follow the group directly.
    // "*" and "+" put the repetitions inside the capture so one group returns them all.
    const bool single =
        part.modifier == PartModifier::None || part.modifier == PartModifier::Optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (single) {
        result += "(" + regexp_value + ")";
        result += modifier;
      } else {
        // An unprefixed segment wildcard with "+" under "/" options becomes "((?:[^\/]+?)+)".
        result += "((?:" + regexp_value + ")";
        result += modifier;
        result += ")";
      }
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    if (single) {
      result += "(?:" + prefix + "(" + regexp_value + ")" + suffix + ")";
      result += modifier;
      continue;
    }
    // The first occurrence is followed by any number of suffix, prefix and occurrence, all in one
    // capture. With prefix "/" and "+", this gives "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))", so
    // "/a/b" captures "a/b". For "*" a trailing "?" stands in for the modifier.
    result += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix +
              "(?:" + regexp_value + "))*)" + suffix + ")";
    if (part.modifier == PartModifier::ZeroOrMore) result += "?";
  }
  result += "$";
  return out;
}

std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options) {
  std::string result;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    const std::string_view modifier = modifier_text(part.modifier);
    if (part.type == PartType::FixedText) {
      if (part.modifier == PartModifier::None) {
        result += escape_pattern_string(part.value);
      } else {
        result += "{" + escape_pattern_string(part.value) + "}";
        result += modifier;
      }
      continue;
    }
    // Digit-initial names are the numbers the parser gives unnamed parts, so they are not written
    // back.
    const bool custom_name = !is_ascii_digit(first_code_point(part.name));
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A bare ":id" followed directly by text that could continue the name, or by an unnamed
    // expression such as "(\d+)", would read back differently. It is written "{:id}x" instead.
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
        part.modifier == PartModifier::None && next != nullptr && next->prefix.empty() &&
        next->suffix.empty()) {
      if (next->type == PartType::FixedText) {
        needs_grouping =
            !next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false);
      } else {
        needs_grouping = is_ascii_digit(first_code_point(next->name));
      }
    }
    // With "/" as the options' prefix, fixed "/foo/" followed by an unprefixed ":id" would reparse
    // with "/" as the prefix of id. It is written "/foo/{:id}".
    if (!needs_grouping && part.prefix.empty() && previous != nullptr &&
        previous->type == PartType::FixedText && !previous->value.empty() &&
        !options.prefix.empty() &&
        last_code_point(previous->value) == first_code_point(options.prefix)) {
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::Regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::SegmentWildcard && !custom_name) {
      result += "(" + segment_wildcard_regexp(options) + ")";
    } else if (part.type == PartType::FullWildcard) {
      // "*" is written only where it cannot be read as the previous part's modifier. After an
      // unmodified non-literal part such as ":a" it is written "(.*)".
      if (!custom_name &&
          (previous == nullptr || previous->type == PartType::FixedText ||
           previous->modifier != PartModifier::None || needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(" + std::string(kFullWildcardRegexp) + ")";
      }
    }
    // A suffix starting with a name character would extend the name, so ":id" with suffix "x" is
    // written "{:id\x}".
    if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false)) {
      result += "\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier;
  }
  return result;
}

}  // namespace tessora::urlpattern_detail
