// Glob patterns for window and webview labels in the command-access table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace tessora {

struct GlobError {
  std::size_t position = 0;  // index in the pattern text where the fault was found
  std::string reason;
  std::string describe() const;
};

class WindowLabelPattern {
 public:
  struct CharRange {
    char32_t first;
    char32_t last;
  };
  struct Token {
    enum class Kind { Literal, AnyChar, AnySequence, AnyRecursiveSequence, AnyWithin, AnyExcept };
    Kind kind;
    char32_t literal = 0;           // Literal
    std::vector<CharRange> ranges;  // AnyWithin / AnyExcept
  };

  static Result<WindowLabelPattern, GlobError> compile(std::string_view text);

  // The whole label must match, case-sensitively. "/" and "\" are both separators and match each
  // other; wildcards match separators too, and a leading dot needs no literal dot.
  bool matches(std::string_view label) const;

  const std::string& text() const { return text_; }
  const std::vector<Token>& tokens() const { return tokens_; }
  bool is_recursive() const { return is_recursive_; }
  bool has_wildcard() const { return has_wildcard_; }

 private:
  WindowLabelPattern(std::string text, std::vector<Token> tokens, bool recursive, bool wildcard)
      : text_(std::move(text)),
        tokens_(std::move(tokens)),
        is_recursive_(recursive),
        has_wildcard_(wildcard) {}

  std::string text_;
  std::vector<Token> tokens_;
  bool is_recursive_;
  bool has_wildcard_;
};

}  // namespace tessora
