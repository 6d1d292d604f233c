/*
 * Compiles a glob pattern into tokens and matches window labels against them. compile decodes the
 * pattern to code points and emits one token per literal, per "?", per run of one or two stars and
 * per bracket set. It rejects three or more stars in a row, a "**" that is not its own component,
 * and an unclosed set. matches walks the tokens over the label's UTF-8 bytes without copying,
 * recursing and backtracking at each star token.
 */
#include "glob/window_label_pattern.hpp"

#include <optional>

namespace tessora {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Labels and patterns are UTF-8; compare by code point so that "?" takes one character. An
// invalid byte reads as one replacement character.
char32_t decode_at(std::string_view text, std::size_t& i) {
  const auto b = static_cast<unsigned char>(text[i]);
  // extra is the number of continuation bytes the lead byte announces: 110xxxxx gives 1, 1110xxxx
  // gives 2, 11110xxx gives 3, and a stray continuation byte or F8 and above gives -1.
  int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
  // A lead byte whose continuation bytes would run past the end yields one replacement and
  // advances one byte; for ASCII the added 1 keeps the test false.
  if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
    ++i;
    return kReplacement;
  }
  // 0x3F >> extra keeps the lead's payload bits: 5 for a two-byte lead, 4 for three, 3 for four.
  char32_t cp = extra == 0 ? b : static_cast<char32_t>(b & (0x3F >> extra));
  for (int k = 1; k <= extra; ++k) {
    const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((c & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so the next call reads the offending byte again on its
      // own.
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

std::vector<char32_t> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) out.push_back(decode_at(text, i));
  return out;
}

bool is_separator(char32_t c) {
  return c == U'/' || c == U'\\';
}

bool chars_match(char32_t pattern, char32_t label) {
  return pattern == label || (is_separator(pattern) && is_separator(label));
}

bool in_ranges(const std::vector<WindowLabelPattern::CharRange>& ranges, char32_t c) {
  for (const auto& r : ranges) {
    if (r.first <= c && c <= r.last) return true;
    // A single-character entry also accepts the other separator, so "[/]" matches a backslash; a
    // true range compares code points only.
    if (r.first == r.last && chars_match(r.first, c)) return true;
  }
  return false;
}

using Token = WindowLabelPattern::Token;

// Reads the label where it stands, so that matching allocates nothing; `l` is a byte offset.
bool match_from(const std::vector<Token>& tokens, std::size_t t, std::string_view label,
                std::size_t l) {
  while (t < tokens.size()) {
    const Token& token = tokens[t];
    if (token.kind == Token::Kind::AnySequence || token.kind == Token::Kind::AnyRecursiveSequence) {
      // Separators are not special when matching labels, so both wildcards take any run.
      for (std::size_t k = l;;) {
        // Tries the remaining tokens at each character boundary from l up to the label's end, the
        // empty run first; for "a*" against "abc" it tries offsets 1, 2 and 3.
        if (match_from(tokens, t + 1, label, k)) return true;
        if (k >= label.size()) return false;
        (void)decode_at(label, k);
      }
    }
    // Every other token takes exactly one character, so a used-up label fails it.
    if (l >= label.size()) return false;
    const char32_t c = decode_at(label, l);
    switch (token.kind) {
      case Token::Kind::Literal:
        if (!chars_match(token.literal, c)) return false;
        break;
      case Token::Kind::AnyChar:
        break;
      case Token::Kind::AnyWithin:
        if (!in_ranges(token.ranges, c)) return false;
        break;
      case Token::Kind::AnyExcept:
        if (in_ranges(token.ranges, c)) return false;
        break;
      case Token::Kind::AnySequence:
      case Token::Kind::AnyRecursiveSequence:
        break;
    }
    ++t;
  }
  // All tokens are used; the match holds only when the label is used up too.
  return l == label.size();
}

}  // namespace

std::string GlobError::describe() const {
  return "Pattern syntax error near position " + std::to_string(position) + ": " + reason;
}

Result<WindowLabelPattern, GlobError> WindowLabelPattern::compile(std::string_view text) {
  const std::vector<char32_t> chars = decode_utf8(text);
  std::vector<Token> tokens;
  bool recursive = false;
  bool wildcard = false;

  for (std::size_t i = 0; i < chars.size();) {
    const char32_t c = chars[i];
    if (c == U'?') {
      tokens.push_back({Token::Kind::AnyChar, 0, {}});
      wildcard = true;
      ++i;
    } else if (c == U'*') {
      std::size_t run = 0;
      while (i + run < chars.size() && chars[i + run] == U'*') ++run;
      if (run >= 3) {
        // Positions count decoded characters, not bytes; i + 2 is the third star of the run.
        return Err{GlobError{i + 2, "wildcards are either regular `*` or recursive `**`"}};
      }
      if (run == 2) {
        const bool starts_component = i == 0 || is_separator(chars[i - 1]);
        const bool ends_component = i + 2 == chars.size() || is_separator(chars[i + 2]);
        if (!starts_component || !ends_component) {
          return Err{GlobError{i, "recursive wildcards must form a single path component"}};
        }
        tokens.push_back({Token::Kind::AnyRecursiveSequence, 0, {}});
        recursive = true;
      } else {
        tokens.push_back({Token::Kind::AnySequence, 0, {}});
      }
      wildcard = true;
      i += run;
    } else if (c == U'[') {
      std::size_t j = i + 1;
      const bool negated = j < chars.size() && chars[j] == U'!';
      if (negated) ++j;
      std::vector<CharRange> ranges;
      bool closed = false;
      // A "]" right after the opening (or after "!") belongs to the set.
      bool first = true;
      while (j < chars.size()) {
        // The first flag keeps a "]" right after "[" or "[!" inside the set, so "[]]" matches only
        // "]".
        if (chars[j] == U']' && !first) {
          closed = true;
          break;
        }
        first = false;
        // "x-y" becomes a range unless "]" follows the dash; then x stands alone and the dash
        // becomes its own entry, so "[a-]" matches "a" or "-".
        if (j + 2 < chars.size() && chars[j + 1] == U'-' && chars[j + 2] != U']') {
          ranges.push_back({chars[j], chars[j + 2]});
          j += 3;
        } else {
          ranges.push_back({chars[j], chars[j]});
          ++j;
        }
      }
      // The error points at the opening bracket.
      if (!closed || ranges.empty()) return Err{GlobError{i, "invalid range pattern"}};
      tokens.push_back(
          {negated ? Token::Kind::AnyExcept : Token::Kind::AnyWithin, 0, std::move(ranges)});
      wildcard = true;
      i = j + 1;
    } else {
      tokens.push_back({Token::Kind::Literal, c, {}});
      ++i;
    }
  }
  return WindowLabelPattern(std::string(text), std::move(tokens), recursive, wildcard);
}

bool WindowLabelPattern::matches(std::string_view label) const {
  return match_from(tokens_, 0, label, 0);
}

}  // namespace tessora
