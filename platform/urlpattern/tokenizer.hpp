// Splits a pattern string into tokens. The strict policy rejects what the lenient one (used for
// constructor strings, which are split into components first) keeps as invalid-char tokens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::urlpattern_detail {

enum class TokenType {
  Open,
  Close,
  Regexp,
  Name,
  Char,
  EscapedChar,
  OtherModifier,
  Asterisk,
  End,
  InvalidChar
};

enum class TokenizePolicy { Strict, Lenient };

struct Token {
  TokenType type = TokenType::InvalidChar;
  std::size_t index = 0;   // byte offset of the token in the input
  std::string_view value;  // a view of the input
};

// Raises a Tokenize failure under the strict policy. The tokens view `input`, which must outlive
// them.
std::vector<Token> tokenize(std::string_view input, TokenizePolicy policy);

}  // namespace tessora::urlpattern_detail
