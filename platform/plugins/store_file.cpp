#include "plugins/store_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace tessora {
namespace {

std::string system_error_text(int code) { return std::strerror(code); }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

Result<std::filesystem::path, std::string> store_file_path(const std::filesystem::path& folder,
                                                           std::string_view name) {
  const std::string bad = "invalid store path \"" + std::string(name) + "\"";
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return Err{bad};
  }
  std::filesystem::path relative;
  std::size_t start = 0;
  for (;;) {
    const auto slash = name.find('/', start);
    const auto segment = name.substr(start, slash == std::string_view::npos ? name.npos
                                                                            : slash - start);
    if (segment.empty() || segment == "." || segment == "..") return Err{bad};
    relative /= std::string(segment);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return folder / relative;
}

Result<nlohmann::json, std::string> read_store_file(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec) && !ec) return nlohmann::json::object();
  std::ifstream in(file, std::ios::binary);
  if (!in) return Err{"cannot read store file " + file.string()};
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json entries = nlohmann::json::parse(text.str(), nullptr, false);
  if (entries.is_discarded() || !entries.is_object()) {
    return Err{"store file " + file.string() + " is damaged: it does not hold a JSON object"};
  }
  return entries;
}

Result<void, std::string> write_store_file(const std::filesystem::path& file,
                                           const nlohmann::json& entries) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return Err{"cannot create folder " + file.parent_path().string() + ": " + ec.message()};

  std::random_device random;
  const auto temp = file.parent_path() /
                    ("." + file.filename().string() + "." + std::to_string(random()) + ".tmp");
  const std::string text = entries.dump(2);
  {
    FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
      return Err{"cannot write store file " + file.string() + ": " + system_error_text(errno)};
    }
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int code = errno;
        std::filesystem::remove(temp, ec);
        return Err{"cannot write store file " + file.string() + ": " + system_error_text(code)};
      }
      written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
      const int code = errno;
      std::filesystem::remove(temp, ec);
      return Err{"cannot write store file " + file.string() + ": " + system_error_text(code)};
    }
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int code = errno;
    std::filesystem::remove(temp, ec);
    return Err{"cannot replace store file " + file.string() + ": " + system_error_text(code)};
  }
  // Make the rename itself durable.
  FileDescriptor dir(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

}  // namespace tessora
