/*
 * Splits a pattern string into tokens by scanning it in UTF-8 byte offsets. run reads the code
 * point at index_ and dispatches on it. Each helper ends in add_token, which records a token
 * starting at index_ and moves index_ on. next_index_ and code_point_ are scratch state that
 * get_next_code_point overwrites. Names after ':' and expressions inside parentheses are scanned
 * ahead with their own cursor and become single tokens. Malformed input goes through
 * tokenizing_error, which fails under the strict policy and otherwise emits an InvalidChar token
 * and carries on. An End token with an empty value closes the list.
 */
#include "urlpattern/tokenizer.hpp"

#include "urlpattern/code_points.hpp"
#include "urlpattern/pattern_error.hpp"

namespace tessora::urlpattern_detail {
namespace {

class Tokenizer {
 public:
  // Every token but the last takes at least one byte of the input.
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {
    // input.size() + 1 is an upper bound on the token count, so the vector does not reallocate
    // during the scan.
    tokens_.reserve(input.size() + 1);
  }

  std::vector<Token> run() {
    while (index_ < input_.size()) {
      // Leaves next_index_ just past the current code point, so default tokens span [index_,
      // next_index_).
      seek_and_get_next_code_point(index_);
      if (code_point_ == U'*') {
        add_token_with_default_position_and_length(TokenType::Asterisk);
      } else if (code_point_ == U'+' || code_point_ == U'?') {
        add_token_with_default_position_and_length(TokenType::OtherModifier);
      } else if (code_point_ == U'\\') {
        escaped_char();
      } else if (code_point_ == U'{') {
        add_token_with_default_position_and_length(TokenType::Open);
      } else if (code_point_ == U'}') {
        add_token_with_default_position_and_length(TokenType::Close);
      } else if (code_point_ == U':') {
        name();
      } else if (code_point_ == U'(') {
        regexp();
      } else {
        add_token_with_default_position_and_length(TokenType::Char);
      }
    }
    add_token_with_default_length(TokenType::End, index_, index_);
    return std::move(tokens_);
  }

 private:
  void escaped_char() {
    // A trailing backslash becomes an InvalidChar token covering only the backslash.
    if (index_ == last_code_point_start()) {
      tokenizing_error(next_index_, index_, "a pattern cannot end with a backslash");
      return;
    }
    const std::size_t escaped_index = next_index_;
    get_next_code_point();
    // The token's value is the escaped code point without the backslash, while its index still
    // points at the backslash.
    add_token_with_default_length(TokenType::EscapedChar, next_index_, escaped_index);
  }

  // For example, ":id/" gives a Name token with value "id" whose index is that of ':'.
  void name() {
    std::size_t name_position = next_index_;
    const std::size_t name_start = name_position;
    while (name_position < input_.size()) {
      seek_and_get_next_code_point(name_position);
      const bool first = name_position == name_start;
      if (!is_valid_name_code_point(code_point_, first)) break;
      name_position = next_index_;
    }
    // Reached when the code point after ':' cannot start a name. The InvalidChar token then covers
    // only the ':'.
    if (name_position <= name_start) {
      tokenizing_error(name_start, index_, "a ':' must be followed by a group name");
      return;
    }
    add_token_with_default_length(TokenType::Name, name_position, name_start);
  }

  // Accepts an ASCII-only body that does not start with '?'. A backslash escapes the next code
  // point, and each nested '(' must be followed by '?'. On an error the InvalidChar token covers
  // only the '(' and scanning resumes inside the group.
  void regexp() {
    int depth = 1;
    std::size_t regexp_position = next_index_;
    const std::size_t regexp_start = regexp_position;
    while (regexp_position < input_.size()) {
      seek_and_get_next_code_point(regexp_position);
      if (code_point_ > 0x7F) {
        tokenizing_error(regexp_start, index_, "a regular expression group must be ASCII");
        return;
      }
      if (regexp_position == regexp_start && code_point_ == U'?') {
        tokenizing_error(regexp_start, index_, "a regular expression group cannot start with '?'");
        return;
      }
      if (code_point_ == U'\\') {
        if (regexp_position == last_code_point_start()) {
          tokenizing_error(regexp_start, index_, "a regular expression group ends in a backslash");
          return;
        }
        // Consumes the escaped code point, so an escaped ')' or '(' does not change depth.
        get_next_code_point();
        if (code_point_ > 0x7F) {
          tokenizing_error(regexp_start, index_, "a regular expression group must be ASCII");
          return;
        }
        regexp_position = next_index_;
        continue;
      }
      if (code_point_ == U')') {
        --depth;
        if (depth == 0) {
          regexp_position = next_index_;
          break;
        }
      } else if (code_point_ == U'(') {
        ++depth;
        if (regexp_position == last_code_point_start()) {
          tokenizing_error(regexp_start, index_, "an unclosed group in a regular expression");
          return;
        }
        // Peeks at the code point after '(' and then restores next_index_, so the '?' is scanned
        // again on the next iteration.
        const std::size_t temporary_position = next_index_;
        get_next_code_point();
        if (code_point_ != U'?') {
          tokenizing_error(regexp_start, index_,
                           "a nested group in a regular expression must be non-capturing");
          return;
        }
        next_index_ = temporary_position;
      }
      regexp_position = next_index_;
    }
    if (depth != 0) {
      tokenizing_error(regexp_start, index_, "an unclosed regular expression group");
      return;
    }
    // regexp_position is just past the closing ')', so the - 1 drops it. For example, "(ab)" gives
    // start 1, position 4 and length 2, which is "ab".
    const std::size_t regexp_length = regexp_position - regexp_start - 1;
    if (regexp_length == 0) {
      tokenizing_error(regexp_start, index_, "an empty regular expression group");
      return;
    }
    add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
  }

  // Start of the input's last code point, so "is this the last one" works on byte offsets.
  std::size_t last_code_point_start() const {
    std::size_t i = input_.size();
    while (i > 0) {
      --i;
      // Steps back over UTF-8 continuation bytes (10xxxxxx). For example, "aé" (bytes 61 C3 A9)
      // yields 1.
      if ((static_cast<unsigned char>(input_[i]) & 0xC0u) != 0x80u) break;
    }
    return i;
  }

  void get_next_code_point() {
    // ASCII bytes are taken directly. Longer sequences are decoded by next_code_point, which also
    // advances next_index_.
    const auto byte = static_cast<unsigned char>(input_[next_index_]);
    if (byte < 0x80) {
      code_point_ = byte;
      ++next_index_;
      return;
    }
    code_point_ = next_code_point(input_, next_index_);
  }

  void seek_and_get_next_code_point(std::size_t index) {
    next_index_ = index;
    get_next_code_point();
  }

  void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                 std::size_t value_length) {
    // The value is a view into the input, and the token's index is where the token began.
    tokens_.push_back(Token{type, index_, input_.substr(value_position, value_length)});
    index_ = next_position;
  }

  void add_token_with_default_length(TokenType type, std::size_t next_position,
                                     std::size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }

  void add_token_with_default_position_and_length(TokenType type) {
    add_token_with_default_length(type, next_index_, index_);
  }

  void tokenizing_error(std::size_t next_position, std::size_t value_position, const char* reason) {
    if (policy_ == TokenizePolicy::Strict) {
      // The message reports index_, the token start, rather than value_position.
      fail(UrlPatternErrorKind::Tokenize,
           std::string(reason) + " (at offset " + std::to_string(index_) + ")");
    }
    add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
  }

  std::string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
};

}  // namespace

std::vector<Token> tokenize(std::string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace tessora::urlpattern_detail
