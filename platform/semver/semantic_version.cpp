/*
 * Parses version text into major, minor, patch, pre-release and build parts, and orders the
 * results. parse cuts off build metadata at the first '+', then a pre-release at the first '-' of
 * what is left, and reads three dot-separated numbers from the rest. parse_number and
 * parse_identifiers enforce the character and leading-zero rules. compare_identifiers serves both
 * compare_precedence and the total order, which consults build identifiers only when precedence
 * ties.
 */
#include "semver/semantic_version.hpp"

#include <algorithm>
#include <charconv>

namespace tessora {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), is_digit);
}

// Empty text, non-digits and a leading zero are rejected before converting, so from_chars can only
// fail on overflow: "18446744073709551616", one above the uint64 maximum, gives the too-large
// error.
Result<std::uint64_t, std::string> parse_number(std::string_view part, std::string_view what) {
  if (part.empty()) return Err{std::string("empty ") + std::string(what) + " version number"};
  if (!all_digits(part)) {
    return Err{std::string("invalid character in ") + std::string(what) + " version number"};
  }
  if (part.size() > 1 && part.front() == '0') {
    return Err{std::string("leading zero in ") + std::string(what) + " version number"};
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size()) {
    return Err{std::string(what) + " version number is too large"};
  }
  return value;
}

// Splits on dots and checks each identifier; an empty one, as in "rc..1" or after a trailing dot,
// is an error. With numeric_rules, an all-digit identifier may not start with zero ("01" fails),
// while "0" and the alphanumeric "0a" pass.
Result<std::vector<std::string>, std::string> parse_identifiers(std::string_view part,
                                                                std::string_view what,
                                                                bool numeric_rules) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = part.find('.', start);
    std::string_view id =
        part.substr(start, dot == std::string_view::npos ? part.npos : dot - start);
    if (id.empty()) return Err{std::string("empty ") + std::string(what) + " identifier"};
    if (!std::all_of(id.begin(), id.end(), is_identifier_char)) {
      return Err{std::string("invalid character in ") + std::string(what) + " identifier"};
    }
    if (numeric_rules && id.size() > 1 && id.front() == '0' && all_digits(id)) {
      return Err{std::string("leading zero in numeric ") + std::string(what) + " identifier"};
    }
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Identifier lists compare as pre-release identifiers do: numeric ones numerically and below
// alphanumeric ones, alphanumeric ones in ASCII order, and a shorter list that is a prefix of a
// longer one first.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const bool a_num = all_digits(a[i]);
    const bool b_num = all_digits(b[i]);
    if (a_num && b_num) {
      // Numbers without leading zeros: the longer one is the larger.
      std::string_view x = a[i], y = b[i];
      while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
      while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
      // Build identifiers may keep leading zeros, hence the stripping above: "010" against "9"
      // becomes "10" against "9", and the longer string is the larger number, with no conversion
      // that could overflow.
      if (x.size() != y.size()) return x.size() <=> y.size();
      if (auto c = x.compare(y); c != 0) return c <=> 0;
      continue;
    }
    // A numeric identifier ranks below an alphanumeric one: "1" comes before "alpha".
    if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    if (auto c = a[i].compare(b[i]); c != 0) return c <=> 0;
  }
  // All shared identifiers tie, so "alpha" ranks below "alpha.1".
  return a.size() <=> b.size();
}

}  // namespace

Result<SemanticVersion, std::string> SemanticVersion::parse(std::string_view text) {
  if (text.empty()) return Err{std::string("empty version text")};
  SemanticVersion v;
  std::string_view rest = text;

  // The build part is taken first, so a '-' inside build metadata, as in "1.2.3+b-1", is not read
  // as a pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(rest.substr(plus + 1), "build metadata", false);
    if (!build) return Err{build.error()};
    v.build = std::move(build).value();
    rest = rest.substr(0, plus);
  }
  // The first dash opens the pre-release and later dashes belong to its identifiers, so
  // "1.2.3-rc-1" has the single identifier "rc-1".
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    auto pre = parse_identifiers(rest.substr(dash + 1), "pre-release", true);
    if (!pre) return Err{pre.error()};
    v.pre_release = std::move(pre).value();
    rest = rest.substr(0, dash);
  }

  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    auto dot = rest.find('.');
    if (i < 2) {
      if (dot == std::string_view::npos) {
        return Err{std::string("expected major.minor.patch, found \"") + std::string(text) + "\""};
      }
      parts[i] = rest.substr(0, dot);
      rest = rest.substr(dot + 1);
    } else {
      if (dot != std::string_view::npos) {
        return Err{std::string("unexpected fourth version number in \"") + std::string(text) +
                   "\""};
      }
      parts[i] = rest;
    }
  }
  const std::string_view names[3] = {"major", "minor", "patch"};
  std::uint64_t* fields[3] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto n = parse_number(parts[i], names[i]);
    if (!n) return Err{n.error()};
    *fields[i] = n.value();
  }
  return v;
}

std::string SemanticVersion::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  // Adds nothing for an empty list, so "1.2.3" gets neither '-' nor '+'; otherwise
  // "1.2.3-rc.1+b.7" is rebuilt as it was parsed.
  auto join = [&](char lead, const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    out += lead;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (i) out += '.';
      out += ids[i];
    }
  };
  join('-', pre_release);
  join('+', build);
  return out;
}

std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above its pre-releases.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  // Either both versions have pre-releases or neither does; in the latter case both lists are
  // empty and the result is equal.
  return compare_identifiers(a.pre_release, b.pre_release);
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = compare_precedence(a, b); c != 0) return c;
  // Only reached on equal precedence: 1.0.0 ranks below 1.0.0+b, and 1.0.0+b.2 below 1.0.0+b.10.
  if (a.build.empty() != b.build.empty()) {
    return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return compare_identifiers(a.build, b.build);
}

}  // namespace tessora
