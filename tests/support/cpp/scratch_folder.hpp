// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string_view>

namespace tessora::testing {

class ScratchFolder {
 public:
  // The folder is named `<prefix>-XXXXXX`; throws when it cannot be made.
  explicit ScratchFolder(std::string_view prefix = "tessora-test");
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tessora::testing
