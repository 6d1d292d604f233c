// The web-platform-tests data files that the URL and URL Pattern tests run as tables. The data is
// that project's, so it is not kept in this repository: it is read from the folder that
// TESSORA_CONFORMANCE_DATA names, or else from shared/testdata/wpt beside the checkout, where CI
// lays it. A missing table skips its tests with a word on how to run them, and fails them under CI
// (CI=true), where a skip would let the tables stop running unnoticed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessora::conformance {

inline std::filesystem::path data_dir() {
  const char* named = std::getenv("TESSORA_CONFORMANCE_DATA");
  if (named != nullptr && *named != '\0') return named;
  return (std::filesystem::path(TESSORA_SHARED_DIR) / "testdata" / "wpt").lexically_normal();
}

inline std::filesystem::path table(std::string_view name) {
  return data_dir() / name;
}

inline bool required() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

// Fails or skips the running test for a table that could not be read; the caller returns at once.
// The first words are what scripts/test.sh collects for its closing summary.
inline void table_missing(const std::filesystem::path& file) {
  const std::string message =
      "conformance table not found: " + file.string() +
      " (set TESSORA_CONFORMANCE_DATA to the folder of the web-platform-tests data files)";
  if (required()) {
    ADD_FAILURE() << message << "; CI=true needs every conformance table";
    return;
  }
  GTEST_SKIP() << message;
}

}  // namespace tessora::conformance
