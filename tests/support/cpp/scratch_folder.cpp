/*
 * Makes a uniquely named folder with mkdtemp in the constructor and removes its whole tree in the
 * destructor.
 */
#include "scratch_folder.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace tessora::testing {

ScratchFolder::ScratchFolder(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // Errors are swallowed here so that the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tessora::testing
