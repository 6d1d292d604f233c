/*
 * Compiles one component's pattern string into an ordered list of parts: literal text, named or
 * numbered wildcards and custom expressions, each with an optional prefix, suffix and modifier.
 * PatternParser walks the strictly tokenized input once. It gathers consecutive literal characters
 * in a pending buffer and flushes them as one fixed-text part whenever a group or wildcard begins.
 * Literal text, prefixes and suffixes pass through the caller's encoding callback, while names and
 * expressions are kept as written.
 */
#include "urlpattern/pattern_parser.hpp"

#include <optional>

#include "urlpattern/pattern_error.hpp"
#include "urlpattern/pattern_strings.hpp"
#include "urlpattern/tokenizer.hpp"

namespace tessora::urlpattern_detail {

PatternOptions default_pattern_options() {
  return PatternOptions{"", "", false};
}
// The option sets differ only in their two strings. Pathname parsing uses "/" for both, so the
// slash in "/:id" becomes the part's prefix.
PatternOptions hostname_pattern_options() {
  return PatternOptions{".", "", false};
}
PatternOptions pathname_pattern_options() {
  return PatternOptions{"/", "/", false};
}

// None has no text, so both generators can append the result without checking.
std::string_view modifier_text(PartModifier modifier) {
  switch (modifier) {
    case PartModifier::Optional:
      return "?";
    case PartModifier::ZeroOrMore:
      return "*";
    case PartModifier::OneOrMore:
      return "+";
    case PartModifier::None:
      break;
  }
  return "";
}

namespace {

class PatternParser {
 public:
  PatternParser(std::string_view input, const PatternOptions& options,
                const EncodingCallback& encode)
      : tokens_(tokenize(input, TokenizePolicy::Strict)),
        options_(options),
        encode_(encode),
        segment_wildcard_regexp_(segment_wildcard_regexp(options)) {}

  // Each pass consumes at least one token or throws, because the last branch requires End. Example
  // with "/" as the options' prefix: "/books/:id?" yields a fixed part "/books" and a segment
  // wildcard "id" with prefix "/" and modifier Optional.
  std::vector<Part> run() {
    while (index_ < tokens_.size()) {
      const Token* char_token = try_consume(TokenType::Char);
      const Token* name_token = try_consume(TokenType::Name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token != nullptr || regexp_or_wildcard != nullptr) {
        std::string prefix;
        if (char_token != nullptr) prefix = char_token->value;
        // A char before a name that is not the options' prefix stays literal, so with empty
        // options "a:id" gives fixed "a" plus an unprefixed wildcard.
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_fixed_value_ += prefix;
          prefix.clear();
        }
        // Flushing first keeps earlier literal text ahead of the new part in parts_.
        maybe_add_part_from_pending_fixed_value();
        const Token* modifier = try_consume_modifier();
        add_part(prefix, name_token, regexp_or_wildcard, "", modifier);
        continue;
      }
      const Token* fixed = char_token;
      if (fixed == nullptr) fixed = try_consume(TokenType::EscapedChar);
      if (fixed != nullptr) {
        pending_fixed_value_ += fixed->value;
        continue;
      }
      // In a "{...}" group, the text before the name or expression is the prefix and the text
      // after is the suffix. With neither present, the first text takes everything and the suffix
      // is empty.
      if (try_consume(TokenType::Open) != nullptr) {
        std::string prefix = consume_text();
        const Token* inner_name = try_consume(TokenType::Name);
        const Token* inner_regexp = try_consume_regexp_or_wildcard(inner_name);
        std::string suffix = consume_text();
        consume_required(TokenType::Close, "a '{' group is not closed");
        const Token* modifier = try_consume_modifier();
        add_part(prefix, inner_name, inner_regexp, suffix, modifier);
        continue;
      }
      // Flushing before requiring End keeps trailing literal text from being dropped.
      maybe_add_part_from_pending_fixed_value();
      consume_required(TokenType::End, "unexpected token");
    }
    return std::move(parts_);
  }

 private:
  // The returned pointer stays valid because tokens_ is never modified after construction.
  const Token* try_consume(TokenType type) {
    const Token& next = tokens_[index_];
    if (next.type != type) return nullptr;
    ++index_;
    return &next;
  }

  const Token* try_consume_modifier() {
    if (const Token* t = try_consume(TokenType::OtherModifier)) return t;
    return try_consume(TokenType::Asterisk);
  }

  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* t = try_consume(TokenType::Regexp);
    // After a name, "*" is left for try_consume_modifier, so ":id*" repeats id, while a bare "*"
    // is a full wildcard.
    if (name_token == nullptr && t == nullptr) t = try_consume(TokenType::Asterisk);
    return t;
  }

  void consume_required(TokenType type, const char* reason) {
    if (try_consume(type) == nullptr) {
      // The message carries the input offset of the token that did not match.
      fail(UrlPatternErrorKind::Parse,
           std::string(reason) + " (at offset " + std::to_string(tokens_[index_].index) + ")");
    }
  }

  std::string consume_text() {
    std::string result;
    for (;;) {
      const Token* t = try_consume(TokenType::Char);
      if (t == nullptr) t = try_consume(TokenType::EscapedChar);
      if (t == nullptr) break;
      result += t->value;
    }
    return result;
  }

  // The callback encodes each run of literals as a whole, for example "/books", not character by
  // character.
  void maybe_add_part_from_pending_fixed_value() {
    if (pending_fixed_value_.empty()) return;
    std::string encoded = encode_(pending_fixed_value_);
    pending_fixed_value_.clear();
    parts_.push_back(Part{PartType::FixedText, std::move(encoded), PartModifier::None, "", "", ""});
  }

  void add_part(const std::string& prefix, const Token* name_token, const Token* regexp_or_wildcard,
                const std::string& suffix, const Token* modifier_token) {
    PartModifier modifier = PartModifier::None;
    if (modifier_token != nullptr) {
      if (modifier_token->value == "?")
        modifier = PartModifier::Optional;
      else if (modifier_token->value == "*")
        modifier = PartModifier::ZeroOrMore;
      else if (modifier_token->value == "+")
        modifier = PartModifier::OneOrMore;
    }
    // A bare "{abc}" merges into the surrounding literal text and yields no part of its own.
    if (name_token == nullptr && regexp_or_wildcard == nullptr && modifier == PartModifier::None) {
      pending_fixed_value_ += prefix;
      return;
    }
    maybe_add_part_from_pending_fixed_value();
    if (name_token == nullptr && regexp_or_wildcard == nullptr) {
      // A group of fixed text with a modifier: "{abc}?".
      if (prefix.empty()) return;
      parts_.push_back(Part{PartType::FixedText, encode_(prefix), modifier, "", "", ""});
      return;
    }
    std::string regexp_value;
    // An explicit expression whose text equals either wildcard's is folded into that type below,
    // so both spellings give identical parts.
    if (regexp_or_wildcard == nullptr) {
      regexp_value = segment_wildcard_regexp_;
    } else if (regexp_or_wildcard->type == TokenType::Asterisk) {
      regexp_value = std::string(kFullWildcardRegexp);
    } else {
      regexp_value = regexp_or_wildcard->value;
    }
    PartType type = PartType::Regexp;
    // Wildcard parts store an empty value, and the generators rebuild the expression from the
    // options.
    if (regexp_value == segment_wildcard_regexp_) {
      type = PartType::SegmentWildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexp) {
      type = PartType::FullWildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token != nullptr) {
      name = name_token->value;
    } else {
      name = std::to_string(next_numeric_name_++);
    }
    // Every earlier part is checked, so ":a/:a" fails with Parse.
    for (const Part& existing : parts_) {
      if (existing.name == name)
        fail(UrlPatternErrorKind::Parse, "duplicate group name '" + name + "'");
    }
    parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name), encode_(prefix),
                          encode_(suffix)});
  }

  std::vector<Token> tokens_;
  // Both references point at the caller's objects. That holds because parse_pattern_string runs
  // the parser inside its own call.
  const PatternOptions& options_;
  const EncodingCallback& encode_;
  std::string segment_wildcard_regexp_;
  std::vector<Part> parts_;
  std::string pending_fixed_value_;
  std::size_t index_ = 0;
  // Advances only when an unnamed part is added, so unnamed parts are numbered 0, 1, 2 in order.
  unsigned next_numeric_name_ = 0;
};

}  // namespace

std::vector<Part> parse_pattern_string(std::string_view input, const PatternOptions& options,
                                       const EncodingCallback& encode) {
  return PatternParser(input, options, encode).run();
}

}  // namespace tessora::urlpattern_detail
