#include "urlpattern/component.hpp"

#include "urlpattern/code_points.hpp"
#include "urlpattern/pattern_error.hpp"
#include "urlpattern/pattern_parser.hpp"
#include "urlpattern/pattern_strings.hpp"

namespace tessora::urlpattern_detail {
namespace {

// The expression engine recurses once per input character; past this size an input could
// exhaust the stack, so the match is refused as an error instead.
constexpr std::size_t kExpressionInputLimit = 8192;

constexpr std::size_t kMaxDirectCaptures = 2;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_text(std::string_view a, std::string_view b, bool ignore_case) {
  if (a.size() != b.size()) return false;
  if (!ignore_case) return a == b;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// "." of the expression grammar: anything but a line terminator.
bool is_line_terminator(char32_t cp) { return cp == U'\n' || cp == U'\r' || cp == U'\u2028' || cp == U'\u2029'; }

}  // namespace

Component Component::compile(std::string_view input, const EncodingCallback& encode,
                             const PatternOptions& options) {
  const std::vector<Part> parts = parse_pattern_string(input, options, encode);
  Component c;
  c.ignore_case_ = options.ignore_case;
  c.delimiter_ = options.delimiter;
  // std::regex has no "[^]"; with no delimiter the segment wildcard is any code point.
  const std::string engine_segment =
      options.delimiter.empty() ? std::string("[\\s\\S]+?") : segment_wildcard_regexp(options);
  RegexpAndNames generated = generate_regexp_and_names(parts, engine_segment);
  c.group_names_ = std::move(generated.names);
  c.pattern_string_ = generate_pattern_string(parts, options);
  for (const Part& part : parts) {
    if (part.type == PartType::Regexp) c.has_regexp_groups_ = true;
  }

  std::vector<Piece> pieces;
  std::size_t captures = 0;
  bool direct = true;
  for (const Part& part : parts) {
    if (part.modifier != PartModifier::None || part.type == PartType::Regexp) {
      direct = false;
      break;
    }
    if (part.type == PartType::FixedText) {
      pieces.push_back(Piece{Piece::Kind::Literal, part.value});
      continue;
    }
    ++captures;
    if (!part.prefix.empty()) pieces.push_back(Piece{Piece::Kind::Literal, part.prefix});
    pieces.push_back(Piece{part.type == PartType::FullWildcard ? Piece::Kind::FullWildcard
                                                               : Piece::Kind::SegmentWildcard,
                           ""});
    if (!part.suffix.empty()) pieces.push_back(Piece{Piece::Kind::Literal, part.suffix});
  }
  // The expression is compiled in every case, so that a pattern the engine rejects is rejected
  // whichever way it is later matched.
  auto flags = std::regex::ECMAScript;
  if (options.ignore_case) flags |= std::regex::icase;
  try {
    c.regexp_ = std::make_shared<const std::regex>(generated.regexp, flags);
  } catch (const std::regex_error& e) {
    fail(UrlPatternErrorKind::RegularExpression,
         "invalid regular expression '" + generated.regexp + "': " + e.what());
  }
  if (direct && captures <= kMaxDirectCaptures) c.pieces_ = std::move(pieces);
  return c;
}

bool Component::match_pieces(std::size_t piece, std::size_t position, std::string_view input,
                             GroupValues& groups) const {
  if (piece == pieces_->size()) return position == input.size();
  const Piece& p = (*pieces_)[piece];
  if (p.kind == Piece::Kind::Literal) {
    if (input.size() - position < p.text.size()) return false;
    if (!equal_text(input.substr(position, p.text.size()), p.text, ignore_case_)) return false;
    return match_pieces(piece + 1, position + p.text.size(), input, groups);
  }
  // Code-point boundaries the wildcard may end at, in the order the engine would try them.
  std::vector<std::size_t> ends;
  std::size_t i = position;
  while (i < input.size()) {
    std::size_t next = i;
    const char32_t cp = next_code_point(input, next);
    if (p.kind == Piece::Kind::FullWildcard && is_line_terminator(cp)) break;
    if (p.kind == Piece::Kind::SegmentWildcard && !delimiter_.empty()) {
      std::size_t d = 0;
      if (cp == next_code_point(delimiter_, d)) break;
    }
    i = next;
    ends.push_back(i);
  }
  const std::size_t group = groups.size();
  groups.emplace_back();
  if (p.kind == Piece::Kind::FullWildcard) {
    // Greedy: longest first, down to the empty run.
    for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
      groups[group] = std::string(input.substr(position, *it - position));
      if (match_pieces(piece + 1, *it, input, groups)) return true;
      groups.resize(group + 1);
    }
    groups[group] = std::string();
    if (match_pieces(piece + 1, position, input, groups)) return true;
  } else {
    // Lazy, at least one code point.
    for (std::size_t end : ends) {
      groups[group] = std::string(input.substr(position, end - position));
      if (match_pieces(piece + 1, end, input, groups)) return true;
      groups.resize(group + 1);
    }
  }
  groups.resize(group);
  return false;
}

std::optional<GroupValues> Component::exec(std::string_view input) const {
  if (pieces_) {
    GroupValues groups;
    if (!match_pieces(0, 0, input, groups)) return std::nullopt;
    return groups;
  }
  if (input.size() > kExpressionInputLimit) {
    fail(UrlPatternErrorKind::Match, "input of " + std::to_string(input.size()) +
                                         " bytes is too long for this component's expression");
  }
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(input.begin(), input.end(), m, *regexp_)) return std::nullopt;
  GroupValues groups;
  for (std::size_t i = 1; i < m.size(); ++i) {
    if (m[i].matched) groups.emplace_back(m[i].str());
    else groups.emplace_back(std::nullopt);
  }
  return groups;
}

bool protocol_component_matches_special_scheme(const Component& protocol) {
  for (const char* scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    if (protocol.exec(scheme)) return true;
  }
  return false;
}

}  // namespace tessora::urlpattern_detail
