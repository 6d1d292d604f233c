/*
 * Parses Semantic Versioning text into its numeric, pre-release and build parts, and matches the
 * "version:" field of a signature's trusted comment against the announced release version.
 * parse_semantic_version splits off build metadata at the first '+', then pre-release at the first
 * '-' of what is left, then reads exactly three dot-separated numbers, using the helpers to check
 * characters and leading zeros. signed_version_matches strips every leading 'v' from both texts,
 * compares the parsed versions part by part, and falls back to exact text comparison when either
 * side does not parse.
 */
#include "installer/signed_version.hpp"

#include <charconv>

namespace tessora::installer {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::uint64_t> parse_numeric(std::string_view text) {
  // A lone "0" is accepted but "01" is refused.
  if (!is_all_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports result_out_of_range for digit runs past the uint64_t maximum, so those are
  // refused too.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Dot-separated identifiers; pre-release numbers may not have leading zeros, build ones may.
std::optional<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre_release) {
  std::vector<std::string> identifiers;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    // An empty part catches a trailing dash or plus ("1.0.0-"), doubled dots ("a..b") and a
    // trailing dot.
    if (part.empty()) return std::nullopt;
    for (char c : part) {
      if (!is_identifier_char(c)) return std::nullopt;
    }
    // "alpha.01" is refused, while "alpha.0a" passes because the part is not all digits; build
    // metadata such as "+001" passes because `pre_release` is false there.
    if (pre_release && is_all_digits(part) && part.size() > 1 && part.front() == '0') {
      return std::nullopt;
    }
    identifiers.emplace_back(part);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return identifiers;
}

std::string_view strip_leading_v(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return text;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  // Build metadata is split off first, so in "1.0.0+build-5" the '-' stays in the build part and
  // is not read as a pre-release.
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    auto build = parse_identifiers(text.substr(plus + 1), false);
    if (!build) return std::nullopt;
    version.build = std::move(*build);
    text = text.substr(0, plus);
  }
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    auto pre = parse_identifiers(text.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    version.pre_release = std::move(*pre);
    text = text.substr(0, dash);
  }
  std::uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto number = parse_numeric(text.substr(0, dot));
    if (!number) return std::nullopt;
    *parts[i] = *number;
    text = i < 2 ? text.substr(dot + 1) : std::string_view{};
  }
  return version;
}

// Fields are tab-separated and the first "version:" field wins; "time:1\tversion:1.2.3" gives
// "1.2.3", and a bare "version:" gives an empty value.
std::optional<std::string_view> signed_version_field(std::string_view trusted_comment) {
  constexpr std::string_view kPrefix = "version:";
  while (true) {
    const std::size_t tab = trusted_comment.find('\t');
    const std::string_view field = trusted_comment.substr(0, tab);
    if (field.starts_with(kPrefix)) return field.substr(kPrefix.size());
    if (tab == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(tab + 1);
  }
}

bool signed_version_matches(std::string_view signed_value, std::string_view release_version) {
  const auto signed_parsed = parse_semantic_version(strip_leading_v(signed_value));
  const auto release_parsed = parse_semantic_version(strip_leading_v(release_version));
  // Equality includes build metadata, so "1.0.0+a" and "1.0.0+b" do not match; "vv1.0.0" matches
  // "1.0.0".
  if (signed_parsed && release_parsed) return *signed_parsed == *release_parsed;
  // Unparsed texts are compared without stripping, so "v1" does not match "1".
  return signed_value == release_version;
}

}  // namespace tessora::installer
