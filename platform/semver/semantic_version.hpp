// Semantic Versioning 2.0.0 versions: parsing and ordering.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tessora {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // identifiers, without the dots
  std::vector<std::string> build;        // build-metadata identifiers

  // Strict parse: "1.2.3", "1.2.3-beta.1", "1.2.3+build.7"; no leading "v", no leading zeros.
  static Result<SemanticVersion, std::string> parse(std::string_view text);

  std::string to_string() const;

  // Precedence as Semantic Versioning defines it; build metadata plays no part.
  friend std::strong_ordering compare_precedence(const SemanticVersion& a,
                                                 const SemanticVersion& b);
  // Total order used to decide "newer": precedence first; when that is equal, a version without
  // build identifiers ranks below one with them, and build identifiers compare like pre-release
  // identifiers.
  friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
  friend bool operator==(const SemanticVersion& a, const SemanticVersion& b) {
    return (a <=> b) == 0;
  }
};

}  // namespace tessora
