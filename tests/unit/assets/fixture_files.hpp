// The fixture page folder under tests/fixtures/assets.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tessora::testing {

// Rooted at the source directory given by the build, not the working directory, so tests can run
// from anywhere.
inline std::filesystem::path fixture_page_folder() {
  return std::filesystem::path(TESSORA_SOURCE_DIR) / "tests" / "fixtures" / "assets";
}

// Binary mode keeps CR LF pairs as they are stored, which the line-ending checks depend on.
inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
}

// relative may name a subfolder, as in "extra/data.json".
inline std::vector<std::uint8_t> fixture_file(const std::string& relative) {
  return read_file(fixture_page_folder() / relative);
}

}  // namespace tessora::testing
