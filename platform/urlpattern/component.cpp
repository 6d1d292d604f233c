/*
 * Compiles one component pattern string into a matcher and runs it. compile parses the string into
 * parts, or uses the fixed full-wildcard list for "*", and stores the regenerated pattern string.
 * It keeps a LiteralGlob when the parts allow one; otherwise it builds one expression and maps its
 * capture numbers back to the group names. exec and test dispatch on whichever matcher was stored,
 * and only the expression path raises a Match failure.
 */
#include "urlpattern/component.hpp"

#include "urlpattern/pattern_error.hpp"
#include "urlpattern/pattern_parser.hpp"
#include "urlpattern/pattern_strings.hpp"

namespace tessora::urlpattern_detail {
Component Component::compile(std::string_view input, const EncodingCallback& encode,
                             const PatternOptions& options) {
  // "*", which every component left out of a pattern becomes, parses to one unnamed full
  // wildcard whatever the options; most components of a program's patterns are this one.
  const std::vector<Part> parts =
      input == "*"
          ? std::vector<Part>{Part{PartType::FullWildcard, "", PartModifier::None, "0", "", ""}}
          : parse_pattern_string(input, options, encode);
  Component c;
  c.pattern_string_ = generate_pattern_string(parts, options);
  // On the glob path the non-fixed parts are exactly its full wildcards, so the group names line
  // up one for one with the spans the glob reports.
  if (auto glob = LiteralGlob::of(parts, options.ignore_case)) {
    c.matcher_ = std::move(*glob);
    for (const Part& part : parts) {
      if (part.type != PartType::FixedText) c.group_names_.push_back(part.name);
    }
    return c;
  }
  RegexpAndNames generated = generate_regexp_and_names(parts, segment_wildcard_regexp(options));
  c.group_names_ = std::move(generated.names);
  // Captures are numbered from 1, and a regexp part's own inner captures follow its outer one, so
  // they are skipped. For the parts ':a', '(x(y))', ':b' the groups map to captures 1, 2 and 4.
  std::size_t capture = 1;
  for (const Part& part : parts) {
    if (part.type == PartType::FixedText) continue;
    c.capture_of_group_.push_back(capture);
    capture += 1;
    if (part.type == PartType::Regexp) {
      c.has_regexp_groups_ = true;
      auto inner = Regexp::compile(part.value, options.ignore_case);
      if (inner.ok()) capture += inner->capture_count();
    }
  }
  auto compiled = Regexp::compile(generated.regexp, options.ignore_case);
  if (!compiled.ok()) {
    fail(UrlPatternErrorKind::RegularExpression,
         "invalid regular expression '" + generated.regexp + "': " + compiled.error());
  }
  c.matcher_ = std::move(compiled).value();
  return c;
}

std::optional<GroupValues> Component::exec(std::string_view input) const {
  // Spans are byte offsets into input; every glob group is present, because a full wildcard always
  // takes a span, which may be empty.
  if (const auto* glob = std::get_if<LiteralGlob>(&matcher_)) {
    auto spans = glob->exec(input);
    if (!spans) return std::nullopt;
    GroupValues groups;
    groups.reserve(spans->size());
    for (const auto& [from, to] : *spans)
      groups.emplace_back(std::string(input.substr(from, to - from)));
    return groups;
  }
  auto result = std::get<Regexp>(matcher_).exec(input);
  if (!result.ok()) fail(UrlPatternErrorKind::Match, result.error());
  if (!result.value()) return std::nullopt;
  const RegexpCaptures& captures = *result.value();
  GroupValues groups;
  for (std::size_t capture : capture_of_group_) {
    // Index 0 of captures holds capture 1, hence the minus one; at() throws std::out_of_range if
    // fewer captures come back.
    const auto& range = captures.at(capture - 1);
    // An optional group that took no part in the match becomes nullopt, not an empty string.
    if (range)
      groups.emplace_back(std::string(input.substr(range->first, range->second - range->first)));
    else
      groups.emplace_back(std::nullopt);
  }
  return groups;
}

bool Component::test(std::string_view input) const {
  if (const auto* glob = std::get_if<LiteralGlob>(&matcher_)) return glob->test(input);
  auto result = std::get<Regexp>(matcher_).exec(input);
  if (!result.ok()) fail(UrlPatternErrorKind::Match, result.error());
  return result.value().has_value();
}

bool protocol_component_matches_special_scheme(const Component& protocol) {
  // The protocol counts as special if it accepts any of these six names; the pattern "*" already
  // does at "ftp".
  for (const char* scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    if (protocol.test(scheme)) return true;
  }
  return false;
}

}  // namespace tessora::urlpattern_detail
