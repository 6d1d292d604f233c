// The basic URL parser: one pass over the code points of the input, state by state.
#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "url/host_detail.hpp"
#include "url/parsed_url.hpp"
#include "url/path_detail.hpp"
#include "url/utf8.hpp"

namespace tessora::url {
namespace {

// Sentinel that at() returns for any index outside the input. It sits above U+10FFFF, so no code
// point from utf8_decode can equal it.
constexpr char32_t kEof = 0xFFFFFFFF;

bool is_ascii_alpha(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char32_t c) {
  return c >= '0' && c <= '9';
}
char32_t ascii_lower(char32_t c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Only `a` is lower-cased, so `b` has to be given in lower case already: "%2E" matches "%2e".
bool ascii_iequals(std::u32string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != static_cast<char32_t>(b[i])) return false;
  }
  return true;
}

// The percent-encoded forms count as dots, so "%2E" and ".%2e" behave like "." and "..".
bool is_single_dot_segment(std::u32string_view s) {
  return s == U"." || ascii_iequals(s, "%2e");
}
bool is_double_dot_segment(std::u32string_view s) {
  return s == U".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") ||
         ascii_iequals(s, "%2e%2e");
}

bool is_windows_drive_letter(std::u32string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// A drive letter only counts at the start when it ends there or is followed by a slash, backslash,
// '?' or '#': "c|/x" qualifies and "c:x" does not.
bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char32_t third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// In a file URL whose only segment is a drive such as "C:", the drive is kept, so ".." cannot
// climb above it.
void shorten_path(ParsedUrl& url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0]))
    return;
  if (!url.path.empty()) url.path.pop_back();
}

bool includes_credentials(const ParsedUrl& url) {
  return !url.username.empty() || !url.password.empty();
}

// Tab and newline anywhere, and (for a fresh parse) C0 controls and spaces at either end, are not
// part of the URL.
std::u32string preprocess(std::string_view input, bool trim) {
  std::u32string decoded = utf8_decode(input);
  std::size_t begin = 0;
  std::size_t end = decoded.size();
  // Trimming happens only for a fresh parse. Setter input keeps its edge characters for the states
  // to handle.
  if (trim) {
    while (begin < end && decoded[begin] <= 0x20) ++begin;
    while (end > begin && decoded[end - 1] <= 0x20) --end;
  }
  std::u32string out;
  out.reserve(end - begin);
  // Tab, LF and CR are dropped everywhere, even in the middle of the text.
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t c = decoded[i];
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

// Runs the state machine over input_, one code point per call to dispatch. A state re-reads the
// current code point by setting the next state and decrementing pointer_, because run() increments
// it after every step. buffer_ holds scheme, authority, host, port, path or query text across
// calls. Results go straight into url_, so a failed parse leaves whatever was already written.
class Parser {
 public:
  Parser(std::u32string input, const ParsedUrl* base, ParsedUrl& url,
         std::optional<ParserState> state_override)
      : input_(std::move(input)), base_(base), url_(url), override_(state_override) {
    state_ = override_.value_or(ParserState::SchemeStart);
  }

  bool run() {
    for (pointer_ = 0;; ++pointer_) {
      const char32_t c = at(pointer_);
      const Step step = dispatch(c);
      if (step == Step::Fail) return false;
      if (step == Step::Done) return true;
      // The check uses pointer_ after dispatch: a state that rewinds at EOF (host does) gets the
      // EOF code point again in its next state before the loop stops.
      if (c == kEof && pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) return true;
    }
  }

 private:
  enum class Step { Continue, Done, Fail };

  // Negative indexes read as EOF too, since pointer_ can be -1 after a restart.
  char32_t at(std::ptrdiff_t i) const {
    return i >= 0 && i < static_cast<std::ptrdiff_t>(input_.size())
               ? input_[static_cast<std::size_t>(i)]
               : kEof;
  }
  // A negative start is clamped to 0, and a start past the end gives an empty view.
  std::u32string_view remaining_from(std::ptrdiff_t i) const {
    const auto start = static_cast<std::size_t>(std::max<std::ptrdiff_t>(i, 0));
    return start >= input_.size() ? std::u32string_view{}
                                  : std::u32string_view(input_).substr(start);
  }
  bool special() const { return is_special_scheme(url_.scheme); }
  std::string buffer_utf8() const { return utf8_encode(buffer_); }

  // Host and Hostname share one handler; the two differ only where host() compares override_
  // against Hostname.
  Step dispatch(char32_t c) {
    switch (state_) {
      case ParserState::SchemeStart:
        return scheme_start(c);
      case ParserState::Scheme:
        return scheme(c);
      case ParserState::NoScheme:
        return no_scheme(c);
      case ParserState::SpecialRelativeOrAuthority:
        return special_relative_or_authority(c);
      case ParserState::PathOrAuthority:
        return path_or_authority(c);
      case ParserState::Relative:
        return relative(c);
      case ParserState::RelativeSlash:
        return relative_slash(c);
      case ParserState::SpecialAuthoritySlashes:
        return special_authority_slashes(c);
      case ParserState::SpecialAuthorityIgnoreSlashes:
        return special_authority_ignore_slashes(c);
      case ParserState::Authority:
        return authority(c);
      case ParserState::Host:
      case ParserState::Hostname:
        return host(c);
      case ParserState::Port:
        return port(c);
      case ParserState::File:
        return file(c);
      case ParserState::FileSlash:
        return file_slash(c);
      case ParserState::FileHost:
        return file_host(c);
      case ParserState::PathStart:
        return path_start(c);
      case ParserState::Path:
        return path(c);
      case ParserState::OpaquePath:
        return opaque_path(c);
      case ParserState::Query:
        return query(c);
      case ParserState::Fragment:
        return fragment(c);
    }
    return Step::Fail;
  }

  // Without an override, input that does not start with a letter is re-read as schemeless ("1abc"
  // becomes relative). With an override it fails.
  Step scheme_start(char32_t c) {
    if (is_ascii_alpha(c)) {
      buffer_.push_back(ascii_lower(c));
      state_ = ParserState::Scheme;
    } else if (!override_) {
      state_ = ParserState::NoScheme;
      --pointer_;
    } else {
      return Step::Fail;
    }
    return Step::Continue;
  }

  // Each accepted character is lower-cased as it is buffered, so "HTTP" becomes "http".
  Step scheme(char32_t c) {
    if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
      buffer_.push_back(ascii_lower(c));
      return Step::Continue;
    }
    if (c == ':') {
      const std::string new_scheme = buffer_utf8();
      // A protocol setter stops without change if it would switch between special and non-special,
      // make a URL with credentials or a port into file, or change a file URL with an empty host.
      if (override_) {
        if (special() != is_special_scheme(new_scheme)) return Step::Done;
        if ((includes_credentials(url_) || url_.port) && new_scheme == "file") return Step::Done;
        if (url_.scheme == "file" && url_.host && url_.host->empty()) return Step::Done;
      }
      url_.scheme = new_scheme;
      if (override_) {
        if (url_.port && url_.port == default_port(url_.scheme)) url_.port.reset();
        return Step::Done;
      }
      buffer_.clear();
      if (url_.scheme == "file") {
        state_ = ParserState::File;
      } else if (special() && base_ && base_->scheme == url_.scheme) {
        state_ = ParserState::SpecialRelativeOrAuthority;
      } else if (special()) {
        state_ = ParserState::SpecialAuthoritySlashes;
      } else if (at(pointer_ + 1) == '/') {
        state_ = ParserState::PathOrAuthority;
        ++pointer_;
      } else {
        // Anything else after a non-special scheme, as in "mailto:x", becomes an opaque path.
        url_.path.clear();
        url_.opaque_path = std::string();
        state_ = ParserState::OpaquePath;
      }
      return Step::Continue;
    }
    // A character that cannot be in a scheme means there was no scheme. Parsing restarts from the
    // first code point: -1 becomes 0 after run()'s increment.
    if (!override_) {
      buffer_.clear();
      state_ = ParserState::NoScheme;
      pointer_ = -1;
      return Step::Continue;
    }
    return Step::Fail;
  }

  Step no_scheme(char32_t c) {
    // Without a base, or with an opaque-path base, only "#..." can resolve. That case keeps the
    // whole base and replaces only the fragment.
    if (!base_ || (base_->has_opaque_path() && c != '#')) return Step::Fail;
    if (base_->has_opaque_path() && c == '#') {
      url_.scheme = base_->scheme;
      url_.path = base_->path;
      url_.opaque_path = base_->opaque_path;
      url_.query = base_->query;
      url_.fragment = std::string();
      state_ = ParserState::Fragment;
    } else {
      state_ = base_->scheme != "file" ? ParserState::Relative : ParserState::File;
      --pointer_;
    }
    return Step::Continue;
  }

  // Only reached when base_ has the same special scheme. "//" starts a new authority; anything
  // else resolves against the base.
  Step special_relative_or_authority(char32_t c) {
    if (c == '/' && at(pointer_ + 1) == '/') {
      state_ = ParserState::SpecialAuthorityIgnoreSlashes;
      ++pointer_;
    } else {
      state_ = ParserState::Relative;
      --pointer_;
    }
    return Step::Continue;
  }

  Step path_or_authority(char32_t c) {
    if (c == '/') {
      state_ = ParserState::Authority;
    } else {
      state_ = ParserState::Path;
      --pointer_;
    }
    return Step::Continue;
  }

  Step relative(char32_t c) {
    url_.scheme = base_->scheme;
    if (c == '/' || (special() && c == '\\')) {
      state_ = ParserState::RelativeSlash;
      return Step::Continue;
    }
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
    url_.path = base_->path;
    url_.opaque_path = base_->opaque_path;
    url_.query = base_->query;
    if (c == '?') {
      url_.query = std::string();
      state_ = ParserState::Query;
    } else if (c == '#') {
      url_.fragment = std::string();
      state_ = ParserState::Fragment;
    } else if (c != kEof) {
      url_.query.reset();
      shorten_path(url_);
      state_ = ParserState::Path;
      --pointer_;
    }
    return Step::Continue;
  }

  // Only the scheme was copied, since relative() returns before copying more. A single slash takes
  // the base authority and builds the path from scratch.
  Step relative_slash(char32_t c) {
    if (special() && (c == '/' || c == '\\')) {
      state_ = ParserState::SpecialAuthorityIgnoreSlashes;
    } else if (c == '/') {
      state_ = ParserState::Authority;
    } else {
      url_.username = base_->username;
      url_.password = base_->password;
      url_.host = base_->host;
      url_.port = base_->port;
      state_ = ParserState::Path;
      --pointer_;
    }
    return Step::Continue;
  }

  // Missing slashes are tolerated: "http:x" re-reads 'x' in the ignore-slashes state and still
  // reaches Authority.
  Step special_authority_slashes(char32_t c) {
    if (c == '/' && at(pointer_ + 1) == '/') {
      ++pointer_;
    } else {
      --pointer_;
    }
    state_ = ParserState::SpecialAuthorityIgnoreSlashes;
    return Step::Continue;
  }

  Step special_authority_ignore_slashes(char32_t c) {
    if (c != '/' && c != '\\') {
      state_ = ParserState::Authority;
      --pointer_;
    }
    return Step::Continue;
  }

  // Each '@' sends the buffered text to the username up to its first ':' and to the password after
  // it. A later '@' prefixes the buffer with "%40", so the earlier '@' stays in the userinfo.
  Step authority(char32_t c) {
    if (c == '@') {
      if (at_sign_seen_) buffer_.insert(0, U"%40");
      at_sign_seen_ = true;
      for (const char32_t cp : buffer_) {
        if (cp == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        append_percent_encoded(password_token_seen_ ? url_.password : url_.username, cp,
                               EncodeSet::Userinfo);
      }
      buffer_.clear();
    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
      if (at_sign_seen_ && buffer_.empty()) return Step::Fail;
      // Rewinds so Host re-reads the buffered text: for "ex.com" ended by '/' at index p, pointer_
      // becomes p-7 and the next step reads 'e' at p-6. Only text after the last '@' was buffered.
      pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = ParserState::Host;
    } else {
      buffer_.push_back(c);
    }
    return Step::Continue;
  }

  Step host(char32_t c) {
    if (override_ && url_.scheme == "file") {
      --pointer_;
      state_ = ParserState::FileHost;
    } else if (c == ':' && !inside_brackets_) {
      if (buffer_.empty()) return Step::Fail;
      // The hostname setter cannot set a port, so a ':' makes it fail.
      if (override_ == ParserState::Hostname) return Step::Fail;
      auto parsed = parse_host(buffer_utf8(), !special());
      if (!parsed) return Step::Fail;
      url_.host = std::move(parsed).value();
      buffer_.clear();
      state_ = ParserState::Port;
    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
      --pointer_;
      // A special URL needs a host. A setter cannot empty the host while credentials or a port
      // remain.
      if (special() && buffer_.empty()) return Step::Fail;
      if (override_ && buffer_.empty() && (includes_credentials(url_) || url_.port))
        return Step::Fail;
      auto parsed = parse_host(buffer_utf8(), !special());
      if (!parsed) return Step::Fail;
      url_.host = std::move(parsed).value();
      buffer_.clear();
      state_ = ParserState::PathStart;
      // With an override the rest of the value is ignored: setting the host to "a/b" sets "a".
      if (override_) return Step::Done;
    } else {
      if (c == '[') inside_brackets_ = true;
      if (c == ']') inside_brackets_ = false;
      buffer_.push_back(c);
    }
    return Step::Continue;
  }

  Step port(char32_t c) {
    // The range is checked after each digit, so value never goes past 655359 and cannot overflow.
    if (is_ascii_digit(c)) {
      buffer_.push_back(c);
    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\') ||
               override_) {
      if (!buffer_.empty()) {
        std::uint32_t value = 0;
        for (const char32_t d : buffer_) {
          value = value * 10 + static_cast<std::uint32_t>(d - '0');
          if (value > 65535) return Step::Fail;
        }
        const auto number = static_cast<std::uint16_t>(value);
        if (default_port(url_.scheme) == number) {
          url_.port.reset();
        } else {
          url_.port = number;
        }
        buffer_.clear();
        if (override_) return Step::Done;
      }
      if (override_) return Step::Fail;
      state_ = ParserState::PathStart;
      --pointer_;
    } else {
      return Step::Fail;
    }
    return Step::Continue;
  }

  // The host starts as empty and is replaced by the base's only when resolving against a file
  // base.
  Step file(char32_t c) {
    url_.scheme = "file";
    url_.host = std::string();
    if (c == '/' || c == '\\') {
      state_ = ParserState::FileSlash;
    } else if (base_ && base_->scheme == "file") {
      url_.host = base_->host;
      url_.path = base_->path;
      url_.query = base_->query;
      if (c == '?') {
        url_.query = std::string();
        state_ = ParserState::Query;
      } else if (c == '#') {
        url_.fragment = std::string();
        state_ = ParserState::Fragment;
      } else if (c != kEof) {
        url_.query.reset();
        if (!starts_with_windows_drive_letter(remaining_from(pointer_))) {
          shorten_path(url_);
        } else {
          url_.path.clear();
        }
        state_ = ParserState::Path;
        --pointer_;
      }
    } else {
      state_ = ParserState::Path;
      --pointer_;
    }
    return Step::Continue;
  }

  Step file_slash(char32_t c) {
    if (c == '/' || c == '\\') {
      state_ = ParserState::FileHost;
    } else {
      if (base_ && base_->scheme == "file") {
        url_.host = base_->host;
        if (!starts_with_windows_drive_letter(remaining_from(pointer_)) && !base_->path.empty() &&
            is_normalized_windows_drive_letter(base_->path[0])) {
          url_.path.push_back(base_->path[0]);
        }
      }
      state_ = ParserState::Path;
      --pointer_;
    }
    return Step::Continue;
  }

  Step file_host(char32_t c) {
    if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
      --pointer_;
      if (!override_ && is_windows_drive_letter(buffer_)) {
        // The buffer is kept: the path state takes it as the drive letter.
        state_ = ParserState::Path;
      } else if (buffer_.empty()) {
        url_.host = std::string();
        if (override_) return Step::Done;
        state_ = ParserState::PathStart;
      } else {
        auto parsed = parse_host(buffer_utf8(), false);
        if (!parsed) return Step::Fail;
        std::string host_text = std::move(parsed).value();
        // "localhost" is stored as an empty host.
        if (host_text == "localhost") host_text.clear();
        url_.host = std::move(host_text);
        if (override_) return Step::Done;
        buffer_.clear();
        state_ = ParserState::PathStart;
      }
    } else {
      buffer_.push_back(c);
    }
    return Step::Continue;
  }

  // For special URLs one leading slash or backslash is consumed here, and Path handles the rest.
  Step path_start(char32_t c) {
    if (special()) {
      state_ = ParserState::Path;
      if (c != '/' && c != '\\') --pointer_;
    } else if (!override_ && c == '?') {
      url_.query = std::string();
      state_ = ParserState::Query;
    } else if (!override_ && c == '#') {
      url_.fragment = std::string();
      state_ = ParserState::Fragment;
    } else if (c != kEof) {
      state_ = ParserState::Path;
      if (c != '/') --pointer_;
    } else if (override_ && !url_.host) {
      url_.path.emplace_back();
    }
    return Step::Continue;
  }

  // A setter's '?' and '#' are not delimiters here; they are encoded into the path.
  Step path(char32_t c) {
    const bool slash = c == '/' || (special() && c == '\\');
    if (c == kEof || slash || (!override_ && (c == '?' || c == '#'))) {
      // ".." removes the last segment and, at the end of the path, leaves an empty one: "/a/b/.."
      // gives [a, ""] and so "/a/".
      if (is_double_dot_segment(buffer_)) {
        shorten_path(url_);
        if (!slash) url_.path.emplace_back();
      } else if (is_single_dot_segment(buffer_) && !slash) {
        url_.path.emplace_back();
      } else if (!is_single_dot_segment(buffer_)) {
        // A first file segment like "C|" is stored as "C:".
        if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_))
          buffer_[1] = ':';
        url_.path.push_back(buffer_utf8());
      }
      buffer_.clear();
      if (c == '?') {
        url_.query = std::string();
        state_ = ParserState::Query;
      }
      if (c == '#') {
        url_.fragment = std::string();
        state_ = ParserState::Fragment;
      }
    } else {
      // The buffer holds already-encoded text, one byte per element, so the dot tests above
      // compare against that encoded form.
      std::string encoded;
      append_percent_encoded(encoded, c, EncodeSet::Path);
      for (const char e : encoded) buffer_.push_back(static_cast<unsigned char>(e));
    }
    return Step::Continue;
  }

  // Writes through opaque_path, which must be engaged. scheme() and the callers that start in this
  // state set it first.
  Step opaque_path(char32_t c) {
    if (c == '?') {
      url_.query = std::string();
      state_ = ParserState::Query;
    } else if (c == '#') {
      url_.fragment = std::string();
      state_ = ParserState::Fragment;
    } else if (c == ' ') {
      // A space right before the query or fragment is escaped so that it survives serialization.
      const char32_t next = at(pointer_ + 1);
      *url_.opaque_path += (next == '?' || next == '#') ? "%20" : " ";
    } else if (c != kEof) {
      append_percent_encoded(*url_.opaque_path, c, EncodeSet::C0Control);
    }
    return Step::Continue;
  }

  Step query(char32_t c) {
    // The query is encoded only once it is complete, with the set chosen by whether the scheme is
    // special. A setter's '#' stays in the query.
    if ((!override_ && c == '#') || c == kEof) {
      const EncodeSet set = special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
      if (!url_.query) url_.query = std::string();
      for (const char32_t cp : buffer_) append_percent_encoded(*url_.query, cp, set);
      buffer_.clear();
      if (c == '#') {
        url_.fragment = std::string();
        state_ = ParserState::Fragment;
      }
    } else {
      buffer_.push_back(c);
    }
    return Step::Continue;
  }

  Step fragment(char32_t c) {
    if (c != kEof) {
      // Fragment text is encoded one code point at a time, with no buffering.
      if (!url_.fragment) url_.fragment = std::string();
      append_percent_encoded(*url_.fragment, c, EncodeSet::Fragment);
    }
    return Step::Continue;
  }

  // Preprocessed code points. Trimming and tab or newline removal happened before the parser was
  // built.
  std::u32string input_;
  const ParsedUrl* base_;
  // Written in place; the caller's URL is both input and output for setters.
  ParsedUrl& url_;
  // Engaged for setter calls. It makes many states stop early, fail or accept text they would
  // otherwise reject.
  std::optional<ParserState> override_;
  ParserState state_;
  // Signed so that a restart can set it to -1.
  std::ptrdiff_t pointer_ = 0;
  std::u32string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

}  // namespace

// Only the colon form counts: "C:" does, "C|" does not.
bool is_normalized_windows_drive_letter(std::string_view segment) {
  return segment.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(segment[0])) &&
         segment[1] == ':';
}

// A scheme is special when it has a default port or is "file".
bool is_special_scheme(std::string_view scheme) {
  return default_port(scheme).has_value() || scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Returns false on failure with url possibly half-written. Trimming is on only when there is no
// state override.
bool basic_url_parse(std::string_view input, const ParsedUrl* base, ParsedUrl& url,
                     std::optional<ParserState> state_override) {
  Parser parser(preprocess(input, !state_override), base, url, state_override);
  return parser.run();
}

// Always starts from an empty ParsedUrl, and every failure gives the same message.
tessora::Result<ParsedUrl, std::string> parse_url(std::string_view input, const ParsedUrl* base) {
  ParsedUrl url;
  if (!basic_url_parse(input, base, url, std::nullopt)) return tessora::Err{"Invalid URL"};
  return url;
}

}  // namespace tessora::url
