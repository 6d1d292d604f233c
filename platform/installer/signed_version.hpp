// Binding of a signature to a release: the "version:" field of the trusted comment must name the
// release that the update endpoint announced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::installer {

// A Semantic Versioning 2.0.0 version, kept as its parts so that equality covers pre-release and
// build metadata.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// The value of the first tab-separated field of `trusted_comment` that begins with "version:".
std::optional<std::string_view> signed_version_field(std::string_view trusted_comment);

// Whether the signed value names the release version: both without leading "v"s parse and are
// equal in every part, or (when either does not parse) the unstripped texts are identical.
bool signed_version_matches(std::string_view signed_value, std::string_view release_version);

}  // namespace tessora::installer
