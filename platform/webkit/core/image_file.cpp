#include "webkit/core/image_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/file_descriptor.hpp"
#include "webkit/core/path_texts.hpp"

namespace tessora {

namespace {

// Whole components: "/a/b" holds "/a/b/c" but not "/a/bc".
bool inside_folder(std::string_view file, std::string_view folder) {
  if (folder == "/") return true;
  if (!file.starts_with(folder)) return false;
  return file.size() == folder.size() || file[folder.size()] == '/';
}

bool inside_any(std::string_view file, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (inside_folder(file, folder)) return true;
  }
  return false;
}

std::string outside(const std::string& shown) {
  return "\"" + shown + "\" is outside the application's folders; images are read only from there";
}

std::string cannot_read(const std::string& shown, int error) {
  return "cannot read \"" + shown + "\": " + std::strerror(error);
}

struct FreeDeleter {
  void operator()(char* text) const { std::free(text); }
};

// The real location of `path` with every link followed, or the error number.
Result<std::string, int> real_location(const std::string& path) {
  std::unique_ptr<char, FreeDeleter> real(::realpath(path.c_str(), nullptr));
  if (!real) return Err{errno};
  return std::string(real.get());
}

// Opens `real` (absolute and free of links, as realpath gives it) one folder at a time from the
// root, following no link on the way: a folder swapped for a link since realpath looked fails the
// open instead of leading out of the application's folders. O_NONBLOCK keeps a pipe without a
// writer from holding the open.
Result<FileDescriptor, int> open_without_links(const std::string& real) {
  FileDescriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return Err{errno};
  std::size_t start = 1;
  for (;;) {
    const std::size_t slash = real.find('/', start);
    const std::string name = real.substr(start, slash == std::string::npos ? slash : slash - start);
    if (slash == std::string::npos) {
      FileDescriptor file(::openat(folder.get(), name.c_str(),
                                   O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
      if (file.get() < 0) return Err{errno};
      return file;
    }
    FileDescriptor next(
        ::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return Err{errno};
    folder = std::move(next);
    start = slash + 1;
  }
}

}  // namespace

Result<std::string> confine_image_path(const KnownFolders& folders, const std::string& path) {
  if (path.size() > kLongestPath) {
    return Err{"a path has at most " + std::to_string(kLongestPath) + " bytes"};
  }
  if (path.empty() || path.find('\0') != std::string::npos) return Err{outside(path)};
  const std::string absolute = path_text::is_absolute(path)
                                   ? path_text::normalize(path)
                                   : path_text::normalize(folders.working + "/" + path);
  if (!path_text::is_absolute(absolute) ||
      !inside_any(absolute, path_text::application_folders(folders))) {
    return Err{outside(path)};
  }
  return absolute;
}

Result<std::vector<std::uint8_t>> read_confined_file(const KnownFolders& folders,
                                                     const std::string& confined,
                                                     const std::string& shown) {
  auto real = real_location(confined);
  if (!real) return Err{cannot_read(shown, real.error())};
  // A link inside the folders may lead out of them.
  std::vector<std::string> real_folders;
  for (const std::string& folder : path_text::application_folders(folders)) {
    if (auto located = real_location(folder)) real_folders.push_back(std::move(located).value());
  }
  if (!inside_any(*real, real_folders)) return Err{outside(shown)};
  auto opened = open_without_links(*real);
  if (!opened) return Err{cannot_read(shown, opened.error())};
  FileDescriptor fd = std::move(opened).value();
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return Err{cannot_read(shown, errno)};
  if (!S_ISREG(status.st_mode))
    return Err{"cannot read \"" + shown + "\": it is not a regular file"};
  if (static_cast<std::uint64_t>(status.st_size) > kLargestImageFile) {
    return Err{"cannot read \"" + shown + "\": an image file has at most " +
               std::to_string(kLargestImageFile / (1024 * 1024)) + " MiB"};
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err{cannot_read(shown, errno)};
    if (n == 0) break;  // the file shrank meanwhile
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace tessora
