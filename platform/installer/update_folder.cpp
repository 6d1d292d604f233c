/*
 * Finds the temporary root, creates a uniquely named update folder in it with mkdtemp, and writes
 * the installer package into a new file there. create_update_folder refuses product and version
 * texts containing '/' or NUL before it builds the mkdtemp pattern. write_new_file creates its
 * file exclusively and removes it again when writing or closing fails.
 */
#include "installer/update_folder.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file_descriptor.hpp"
#include "installer/installer_kind.hpp"
#include "installer/os_error.hpp"

namespace tessora::installer {
namespace {

// The release version comes from the network: it must stay one name inside the folder.
bool is_single_name_part(std::string_view text) {
  // A '/' would add a folder level, and a NUL would cut the path short when it reaches mkdtemp.
  return text.find('/') == std::string_view::npos && text.find('\0') == std::string_view::npos;
}

// write may accept fewer bytes than asked, so the span is advanced by what was written; EINTR is
// retried.
Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Err{os_error_text(errno)};
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::filesystem::path user_temp_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
  return "/tmp";
}

Result<std::filesystem::path> create_update_folder(const std::filesystem::path& temp_root,
                                                   std::string_view product_name,
                                                   std::string_view version) {
  if (!is_single_name_part(product_name) || !is_single_name_part(version)) {
    return Err{os_error_text(EINVAL)};
  }
  // mkdtemp replaces the trailing six X's.
  std::string pattern =
      (temp_root / update_folder_prefix(product_name, version)).string() + "XXXXXX";
  // mkdtemp rewrites its argument in place, so it gets a writable, NUL-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return Err{os_error_text(errno)};
  return std::filesystem::path(buffer.data());
}

Result<void> write_new_file(const std::filesystem::path& path,
                            std::span<const std::uint8_t> bytes) {
  FileDescriptor file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700));
  if (file.get() < 0) return Err{os_error_text(errno)};
  auto written = write_all(file.get(), bytes);
  // close can report a delayed write failure; it is checked only after a successful write, so the
  // first error is the one returned.
  if (written.ok() && file.close() != 0) written = Err{os_error_text(errno)};
  if (!written.ok()) {
    ::unlink(path.c_str());
    return written;
  }
  return {};
}

}  // namespace tessora::installer
