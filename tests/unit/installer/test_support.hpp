// Helpers for the installer tests: scratch folders, files, base64 and real minisign key pairs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::installer::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);
std::vector<std::uint8_t> bytes_of(std::string_view text);
std::string base64_of(std::string_view bytes);

// Runs `argv` (searched on PATH) with no input and its output discarded; the exit status, or -1.
int run_program(const std::vector<std::string>& argv);

// A minisign key pair made by the minisign program, without a password.
struct KeyPair {
  std::filesystem::path public_key_file;
  std::filesystem::path secret_key_file;
  std::string public_key_base64() const { return base64_of(read_file(public_key_file)); }
};
KeyPair make_key_pair(const std::filesystem::path& folder, std::string_view name);

// Signs `file` with minisign (prehashed, or the legacy format) and returns the signature file.
std::string sign_file(const KeyPair& keys, const std::filesystem::path& file,
                      std::string_view trusted_comment, bool legacy);

}  // namespace tessora::installer::testing
