/*
 * Maps store names to files inside one folder, reads those files as JSON objects and writes them
 * back, and sweeps or measures the folder. write_store_file writes through a temporary file that
 * is locked, fsynced and then renamed over the target. remove_stale_temporary_files deletes only
 * temporaries that match is_temporary_name and that it can lock without waiting, so a write in
 * progress is skipped. Error texts name the store, never its path.
 */
#include "plugins/store_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "core/file_descriptor.hpp"

namespace tessora {
namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";

std::string quoted(std::string_view name) {
  return "\"" + std::string(name) + "\"";
}

std::string cannot_write(std::string_view name, const std::string& why) {
  return "cannot write store " + quoted(name) + ": " + why;
}

// ".<file name>.<random number>.tmp", the form that write_store_file gives its temporary files.
bool is_temporary_name(const std::string& file_name) {
  // The shortest valid name is 8 characters: a dot, one name character, a dot, one digit and
  // ".tmp", as in ".a.7.tmp".
  if (file_name.size() < 1 + 1 + 1 + 1 + kTemporarySuffix.size() || file_name.front() != '.' ||
      !file_name.ends_with(kTemporarySuffix)) {
    return false;
  }
  // For ".settings.json.123.tmp" the stem is ".settings.json.123"; the last dot comes before
  // "123", and only digits may follow it.
  const std::string stem = file_name.substr(0, file_name.size() - kTemporarySuffix.size());
  const auto dot = stem.rfind('.');
  // dot == 0 rejects ".123.tmp", where the only dot is the leading one; dot + 1 == size rejects an
  // empty number, as in ".a..tmp".
  if (dot == std::string::npos || dot == 0 || dot + 1 == stem.size()) return false;
  return stem.find_first_not_of("0123456789", dot + 1) == std::string::npos;
}

}  // namespace

std::string store_too_large(std::string_view name) {
  // Integer division of kLargestStoreText gives 32, so the text reads "more than 32 MiB".
  return cannot_write(name, "it would hold more than " +
                                std::to_string(kLargestStoreText / (1024 * 1024)) +
                                " MiB; the change is not kept");
}

Result<std::filesystem::path, std::string> store_file_path(const std::filesystem::path& folder,
                                                           std::string_view name) {
  const std::string bad = "invalid store path \"" + std::string(name) + "\"";
  // Rejects whole-name faults before the split: empty names, absolute paths, backslashes and
  // embedded NULs.
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return Err{bad};
  }
  std::filesystem::path relative;
  std::size_t start = 0;
  // Splits on '/' and checks each segment; "sub//x.json" and "sub/" both yield an empty segment
  // and are rejected, as is any "." or "..".
  for (;;) {
    const auto slash = name.find('/', start);
    const auto segment =
        name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
    if (segment.empty() || segment == "." || segment == "..") return Err{bad};
    relative /= std::string(segment);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return folder / relative;
}

Result<StoreContent, std::string> read_store_file(const std::filesystem::path& file,
                                                  std::string_view name) {
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // An absent file becomes an empty store with empty text; any other open failure is reported.
    if (errno == ENOENT) return StoreContent{std::string(), nlohmann::json::object()};
    return Err{"cannot read store " + quoted(name) + ": " + std::strerror(errno)};
  }
  std::string text;
  // Held for the run: sized to the file rather than grown by doubling.
  struct stat status {};
  // If fstat fails or reports no size, the text simply grows while it is read.
  if (::fstat(fd.get(), &status) == 0 && status.st_size > 0) {
    text.reserve(static_cast<std::size_t>(status.st_size));
  }
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    // A read interrupted by a signal is retried, not treated as an error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err{"cannot read store " + quoted(name) + ": " + std::strerror(errno)};
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  // Parsing with exceptions disabled yields a discarded value on bad text; valid JSON that is not
  // an object, such as "[1]", is also rejected.
  nlohmann::json entries = nlohmann::json::parse(text, nullptr, false);
  if (entries.is_discarded() || !entries.is_object()) {
    return Err{"store " + quoted(name) + " is damaged: it does not hold a JSON object"};
  }
  return StoreContent{std::move(text), std::move(entries)};
}

std::string store_text(const nlohmann::json& entries) {
  std::string text = entries.dump(2);
  // Held for the run: without the room its growth left over.
  text.shrink_to_fit();
  return text;
}

Result<void, std::string> write_store_file(const std::filesystem::path& file, std::string_view name,
                                           const std::string& text) {
  std::error_code ec;
  // The parent folders must exist before the temporary file can be created beside the target.
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return Err{cannot_write(name, "cannot create its folder: " + ec.message())};

  std::random_device random;
  // For "settings.json" this gives ".settings.json.<digits>.tmp", the form is_temporary_name
  // recognises during a later sweep.
  const auto temp = file.parent_path() /
                    ("." + file.filename().string() + "." + std::to_string(random()) + ".tmp");
  // An oversized text is refused before any file is created.
  if (text.size() > kLargestStoreText) return Err{store_too_large(name)};
  // Each failure after the temporary file exists removes that file before reporting errno's text.
  auto fail = [&](int code) -> Result<void, std::string> {
    std::filesystem::remove(temp, ec);
    return Err{cannot_write(name, std::strerror(code))};
  };
  {
    // O_EXCL makes a name collision fail instead of reusing another writer's file.
    FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) return Err{cannot_write(name, std::strerror(errno))};
    // Held until the rename: a clean-up at another start sees the file is in use.
    ::flock(fd.get(), LOCK_EX);
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
      if (n < 0 && errno == EINTR) continue;
      // A write that returns 0 makes no progress, so it is reported as ENOSPC to avoid looping
      // forever.
      if (n <= 0) return fail(n == 0 ? ENOSPC : errno);
      written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) return fail(errno);
    // fsync has made the text durable, so the close that follows cannot lose it.
    if (::rename(temp.c_str(), file.c_str()) != 0) return fail(errno);
  }
  // Make the rename itself durable.
  FileDescriptor dir(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The directory fsync is best effort: if it cannot be opened or synced, the write still
  // succeeds.
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

void remove_stale_temporary_files(const std::filesystem::path& folder) {
  std::error_code ec;
  // Any iteration error sets ec and ends the sweep; folders that cannot be read are skipped.
  std::filesystem::recursive_directory_iterator it(
      folder, std::filesystem::directory_options::skip_permission_denied, ec);
  for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec) || !is_temporary_name(it->path().filename().string())) continue;
    // O_NOFOLLOW makes the open fail on a symbolic link, so links are never removed.
    FileDescriptor fd(::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    // A writer holds LOCK_EX until its rename, so the non-blocking lock fails and that file is
    // kept.
    if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    std::error_code ignored;
    std::filesystem::remove(it->path(), ignored);
  }
}

std::map<std::filesystem::path, std::uint64_t> measure_store_files(
    const std::filesystem::path& folder) {
  std::map<std::filesystem::path, std::uint64_t> sizes;
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(
      folder, std::filesystem::directory_options::skip_permission_denied, ec);
  for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    // Entries whose type or size cannot be read are left out, not counted as zero.
    if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
    const auto size = it->file_size(ignored);
    if (!ignored) sizes.emplace(it->path(), size);
  }
  return sizes;
}

}  // namespace tessora
