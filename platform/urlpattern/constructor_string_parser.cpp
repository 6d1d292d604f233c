/*
 * Splits a whole URL pattern string into one pattern string per component. A state machine walks
 * the lenient token list: step inspects the current token, and when that token ends a component,
 * change_state copies the text from component_start_ up to that token into the component's field
 * and fills empty defaults for components skipped over. Tokens inside Open/Close groups are never
 * taken as delimiters. The Init and Authority states can rewind to component_start_ and read the
 * same tokens again under a better-informed state.
 */
#include "urlpattern/canonicalize.hpp"
#include "urlpattern/component.hpp"
#include "urlpattern/pattern_error.hpp"
#include "urlpattern/tokenizer.hpp"
#include "urlpattern/url_pattern_init.hpp"

namespace tessora::urlpattern_detail {
namespace {

enum class State {
  Init,
  Protocol,
  Authority,
  Username,
  Password,
  Hostname,
  Port,
  Pathname,
  Search,
  Hash,
  Done
};

class ConstructorStringParser {
 public:
  explicit ConstructorStringParser(std::string_view input)
      : input_(input), tokens_(tokenize(input, TokenizePolicy::Lenient)) {}

  UrlPatternInit run() {
    while (token_index_ < tokens_.size()) {
      // Each pass moves one token by default; change_state and rewind set this to 0 because they
      // have already placed token_index_.
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::End) {
        // End while still in Init means no ':' protocol suffix appeared, so the string is
        // relative: rewind to the first token and start a hash, search or pathname there. For "?x"
        // the search becomes "x".
        if (state_ == State::Init) {
          rewind();
          if (is_hash_prefix())
            change_state(State::Hash, 1);
          else if (is_search_prefix())
            change_state(State::Search, 1);
          else
            change_state(State::Pathname, 0);
          token_index_ += token_increment_;
          continue;
        }
        // End in Authority means no '@' was seen, so the same tokens are read again as the
        // hostname.
        if (state_ == State::Authority) {
          rewind_and_set_state(State::Hostname);
          token_index_ += token_increment_;
          continue;
        }
        change_state(State::Done, 0);
        break;
      }
      if (tokens_[token_index_].type == TokenType::Open) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      // Inside a group every token but Close is skipped, so a ':' or '/' there splits nothing; the
      // Close itself still goes to step.
      if (group_depth_ > 0) {
        if (tokens_[token_index_].type == TokenType::Close) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      step();
      token_index_ += token_increment_;
    }
    // A hostname without a port gets an explicit empty port rather than staying unset.
    if (result_.hostname && !result_.port) result_.port = std::string();
    return std::move(result_);
  }

 private:
  void step() {
    switch (state_) {
      case State::Init:
        // A ':' seen from Init proves the string opens with a protocol; rewinding lets Protocol
        // read it again from the first token.
        if (is_protocol_suffix()) rewind_and_set_state(State::Protocol);
        break;
      case State::Protocol:
        if (is_protocol_suffix()) {
          // Compiling the protocol text decides whether a missing "//" still leads to Authority,
          // and whether an omitted pathname later defaults to "/".
          compute_protocol_matches_special_scheme();
          State next = State::Pathname;
          std::size_t skip = 1;
          // "://" skips the colon and both slashes; a special scheme without them skips only the
          // colon and still parses an authority; any other protocol goes straight to the pathname.
          if (next_is_authority_slashes()) {
            next = State::Authority;
            skip = 3;
          } else if (protocol_matches_special_scheme_) {
            next = State::Authority;
          }
          change_state(next, skip);
        }
        break;
      case State::Authority:
        // An '@' before the host ends means the authority opens with credentials; Username
        // re-reads them from the authority start.
        if (is_identity_terminator())
          rewind_and_set_state(State::Username);
        else if (is_pathname_start() || is_search_prefix() || is_hash_prefix())
          rewind_and_set_state(State::Hostname);
        break;
      case State::Username:
        if (is_password_prefix())
          change_state(State::Password, 1);
        else if (is_identity_terminator())
          change_state(State::Hostname, 1);
        break;
      case State::Password:
        if (is_identity_terminator()) change_state(State::Hostname, 1);
        break;
      case State::Hostname:
        // Bracket depth keeps the colons inside "[...]" in the hostname; only a ':' at depth zero
        // starts the port.
        if (is_char(token_index_, "["))
          ++ipv6_bracket_depth_;
        else if (is_char(token_index_, "]"))
          --ipv6_bracket_depth_;
        else if (is_char(token_index_, ":") && ipv6_bracket_depth_ == 0)
          change_state(State::Port, 1);
        else if (is_pathname_start())
          change_state(State::Pathname, 0);
        else if (is_search_prefix())
          change_state(State::Search, 1);
        else if (is_hash_prefix())
          change_state(State::Hash, 1);
        break;
      case State::Port:
        if (is_pathname_start())
          change_state(State::Pathname, 0);
        else if (is_search_prefix())
          change_state(State::Search, 1);
        else if (is_hash_prefix())
          change_state(State::Hash, 1);
        break;
      case State::Pathname:
        if (is_search_prefix())
          change_state(State::Search, 1);
        else if (is_hash_prefix())
          change_state(State::Hash, 1);
        break;
      case State::Search:
        if (is_hash_prefix()) change_state(State::Hash, 1);
        break;
      case State::Hash:
      case State::Done:
        break;
    }
  }

  // Init, Authority and Done have no field, so leaving them records nothing.
  std::optional<std::string>* field(State s) {
    switch (s) {
      case State::Protocol:
        return &result_.protocol;
      case State::Username:
        return &result_.username;
      case State::Password:
        return &result_.password;
      case State::Hostname:
        return &result_.hostname;
      case State::Port:
        return &result_.port;
      case State::Pathname:
        return &result_.pathname;
      case State::Search:
        return &result_.search;
      case State::Hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  static bool among(State s, std::initializer_list<State> states) {
    for (State t : states) {
      if (s == t) return true;
    }
    return false;
  }

  void change_state(State new_state, std::size_t skip) {
    // The current component is closed first, before defaults are filled for the components the
    // jump passes over.
    if (auto* f = field(state_)) *f = make_component_string();
    // Leaving Init or entering Done fills no defaults.
    if (state_ != State::Init && new_state != State::Done) {
      if (among(state_, {State::Protocol, State::Authority, State::Username, State::Password}) &&
          among(new_state, {State::Port, State::Pathname, State::Search, State::Hash}) &&
          !result_.hostname) {
        result_.hostname = std::string();
      }
      if (among(state_, {State::Protocol, State::Authority, State::Username, State::Password,
                         State::Hostname, State::Port}) &&
          among(new_state, {State::Search, State::Hash}) && !result_.pathname) {
        // An omitted pathname before '?' or '#' is "/" for a special scheme and "" otherwise.
        result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
      }
      if (among(state_, {State::Protocol, State::Authority, State::Username, State::Password,
                         State::Hostname, State::Port, State::Pathname}) &&
          new_state == State::Hash && !result_.search) {
        result_.search = std::string();
      }
    }
    // component_start_ lands after the skipped delimiter tokens, so for "://" the new component
    // starts past both slashes.
    state_ = new_state;
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }

  void rewind_and_set_state(State s) {
    rewind();
    state_ = s;
  }

  const Token& safe_token(std::size_t index) const {
    // Reads past the end fall back to the last token, so lookahead such as
    // next_is_authority_slashes stays in range as long as the list is not empty.
    if (index < tokens_.size()) return tokens_[index];
    return tokens_.back();
  }

  // Only character-like tokens count, so a delimiter inside a name, expression or wildcard token
  // never splits a component.
  bool is_char(std::size_t index, std::string_view value) const {
    const Token& t = safe_token(index);
    if (t.value != value) return false;
    return t.type == TokenType::Char || t.type == TokenType::EscapedChar ||
           t.type == TokenType::InvalidChar;
  }

  bool is_protocol_suffix() const { return is_char(token_index_, ":"); }
  bool next_is_authority_slashes() const {
    return is_char(token_index_ + 1, "/") && is_char(token_index_ + 2, "/");
  }
  bool is_identity_terminator() const { return is_char(token_index_, "@"); }
  bool is_password_prefix() const { return is_char(token_index_, ":"); }
  bool is_pathname_start() const { return is_char(token_index_, "/"); }
  bool is_hash_prefix() const { return is_char(token_index_, "#"); }

  bool is_search_prefix() const {
    if (is_char(token_index_, "?")) return true;
    // A '?' of another token type still starts the search at the start of input or after a token
    // it cannot modify. In ":id?" it follows a Name and stays a modifier; after a '/' it starts
    // the search.
    if (tokens_[token_index_].value != "?") return false;
    if (token_index_ == 0) return true;
    const Token& previous = safe_token(token_index_ - 1);
    return !(previous.type == TokenType::Name || previous.type == TokenType::Regexp ||
             previous.type == TokenType::Close || previous.type == TokenType::Asterisk);
  }

  // The text runs from the offset of the component's first token up to, but not including, the
  // current token.
  std::string make_component_string() const {
    const Token& token = tokens_[token_index_];
    const std::size_t start = safe_token(component_start_).index;
    return std::string(input_.substr(start, token.index - start));
  }

  void compute_protocol_matches_special_scheme() {
    const Component protocol = Component::compile(
        make_component_string(), canonicalize_protocol_callback(), default_pattern_options());
    protocol_matches_special_scheme_ = protocol_component_matches_special_scheme(protocol);
  }

  static EncodingCallback canonicalize_protocol_callback() {
    return [](std::string_view v) { return canonicalize_protocol(v); };
  }

  // A view into the caller's string, which must outlive the parser; parse_constructor_string uses
  // it only within one call.
  std::string_view input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  std::size_t group_depth_ = 0;
  // Count of '[' minus ']' seen in the hostname.
  int ipv6_bracket_depth_ = 0;
  // Set once, when the protocol ends, and read by Protocol and by the pathname default in
  // change_state.
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::Init;
};

}  // namespace

UrlPatternInit parse_constructor_string(std::string_view input) {
  return ConstructorStringParser(input).run();
}

}  // namespace tessora::urlpattern_detail
