/*
 * Unpacks an in-memory zip archive into the update folder with libzip and picks an installer from
 * its top level. unpack_zip works in two passes: the first checks every entry's name and file type
 * and turns backslashes into slashes, refusing the whole archive before anything is written; the
 * second creates folders for names ending in '/' and streams every other entry into a file.
 * Deleters tie libzip objects to unique_ptr so that early returns release them, and
 * archive_error_text maps libzip codes onto a fixed set of messages.
 */
#include "installer/zip_unpack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_descriptor.hpp"
#include "installer/os_error.hpp"

namespace tessora::installer {
namespace {

// zip_discard closes the archive without writing changes back, which is all a read-only archive
// needs.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceFreer {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Source = std::unique_ptr<zip_source_t, SourceFreer>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

class ZipError {
 public:
  ZipError() { zip_error_init(&error_); }
  explicit ZipError(int code) { zip_error_init_with_code(&error_, code); }
  ZipError(const ZipError&) = delete;
  ZipError& operator=(const ZipError&) = delete;
  ~ZipError() { zip_error_fini(&error_); }
  zip_error_t* get() { return &error_; }

 private:
  zip_error_t error_;
};

// Builds the message from a code alone, without a live archive.
std::string libzip_message(int code) {
  ZipError error(code);
  return zip_error_strerror(error.get());
}

// The archive reader's texts for a libzip error code.
std::string archive_error_text(int code) {
  switch (code) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_EOF:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
      return "invalid Zip archive: " + libzip_message(code);
    case ZIP_ER_MULTIDISK:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_OPNOTSUPP:
      return "unsupported Zip archive: " + libzip_message(code);
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return "provided password is incorrect";
    case ZIP_ER_NOENT:
      return "specified file not found in archive";
    default:
      // Every other code, including out-of-memory, is reported as "i/o error".
      return "i/o error";
  }
}

std::string archive_error_text(zip_error_t* error) {
  return archive_error_text(zip_error_code_zip(error));
}

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

// A name stays inside the folder when it is relative and no segment climbs up. Backslashes count
// as separators too: archives made on Windows use them.
bool stays_inside(std::string_view name) {
  // Names starting with '/' or '\' are absolute.
  if (name.empty() || is_separator(name.front())) return false;
  std::size_t start = 0;
  // The bound is `<=` so that the segment after the last separator is checked too; "a/../b" fails
  // at "..", while "a//b" and "a/..." pass.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// Only plain files and folders are unpacked; a link could point the next write anywhere.
bool is_plain_entry(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  // An entry whose attributes cannot be read is refused.
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  // Attributes from other systems carry no Unix file type, so those entries are taken as plain.
  if (system != ZIP_OPSYS_UNIX) return true;
  // The Unix mode sits in the upper 16 bits of the external attributes; a type of 0 means none was
  // recorded.
  const zip_uint32_t type = (attributes >> 16) & S_IFMT;
  return type == 0 || type == S_IFREG || type == S_IFDIR;
}

Result<void> make_folders(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return Err{os_error_text(error.value())};
  return {};
}

Result<void> unpack_entry(zip_t* archive, zip_uint64_t index, const std::filesystem::path& target) {
  // Creates the parent folders for entries whose folder has no entry of its own in the archive.
  if (auto made = make_folders(target.parent_path()); !made.ok()) return made;
  Entry entry(zip_fopen_index(archive, index, 0));
  if (!entry) return Err{archive_error_text(zip_get_error(archive))};
  FileDescriptor file(
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (file.get() < 0) return Err{os_error_text(errno)};
  std::array<char, 64 * 1024> buffer{};
  while (true) {
    const zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
    // A negative count is a read or decompression error, such as a checksum mismatch.
    if (got < 0) return Err{archive_error_text(zip_file_get_error(entry.get()))};
    if (got == 0) break;
    std::size_t offset = 0;
    const auto length = static_cast<std::size_t>(got);
    while (offset < length) {
      const ssize_t written = ::write(file.get(), buffer.data() + offset, length - offset);
      if (written < 0) {
        if (errno == EINTR) continue;
        return Err{os_error_text(errno)};
      }
      offset += static_cast<std::size_t>(written);
    }
  }
  if (file.close() != 0) return Err{os_error_text(errno)};
  return {};
}

}  // namespace

Result<void> unpack_zip(std::span<const std::uint8_t> archive_bytes,
                        const std::filesystem::path& folder) {
  ZipError error;
  // With flag 0 libzip does not free the bytes, so `archive_bytes` must outlive the archive, which
  // is discarded when this function returns.
  Source source(
      zip_source_buffer_create(archive_bytes.data(), archive_bytes.size(), 0, error.get()));
  // If this open fails, `source` still owns the source and frees it on return.
  if (!source) return Err{archive_error_text(error.get())};
  Archive archive(zip_open_from_source(source.get(), ZIP_RDONLY, error.get()));
  if (!archive) return Err{archive_error_text(error.get())};
  // The archive owns the source from here on.
  static_cast<void>(source.release());

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) return Err{archive_error_text(zip_get_error(archive.get()))};
  const auto entries = static_cast<zip_uint64_t>(count);

  std::vector<std::string> names;
  names.reserve(entries);
  for (zip_uint64_t index = 0; index < entries; ++index) {
    // ZIP_FL_ENC_GUESS has libzip guess the name encoding and return the name as UTF-8.
    const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
    if (name == nullptr) return Err{archive_error_text(zip_get_error(archive.get()))};
    if (!stays_inside(name)) {
      return Err{std::string("invalid Zip archive: entry name leaves the target folder")};
    }
    if (!is_plain_entry(archive.get(), index)) {
      return Err{std::string("invalid Zip archive: entry is a link or special file")};
    }
    std::string normalized(name);
    for (char& c : normalized) {
      if (c == '\\') c = '/';
    }
    names.push_back(std::move(normalized));
  }

  for (zip_uint64_t index = 0; index < entries; ++index) {
    const std::string& name = names[index];
    const std::filesystem::path target = folder / name;
    // back() is safe because stays_inside refused empty names; a trailing '/' or a normalized '\'
    // marks a folder entry.
    if (name.back() == '/') {
      if (auto made = make_folders(target); !made.ok()) return made;
      continue;
    }
    if (auto unpacked = unpack_entry(archive.get(), index, target); !unpacked.ok()) {
      return unpacked;
    }
  }
  return {};
}

std::optional<ChosenInstaller> choose_unpacked_installer(const std::filesystem::path& folder) {
  std::error_code error;
  // Any listing error ends the loop and gives nullopt; which match comes first depends on listing
  // order.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    // is_regular_file follows links, so the symlink test is what skips links to regular files; the
    // extension comparison is case-sensitive, so "SETUP.EXE" is not picked.
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    const std::filesystem::path extension = it->path().extension();
    if (extension == ".exe") return ChosenInstaller{it->path(), InstallerKind::kNsis};
    if (extension == ".msi") return ChosenInstaller{it->path(), InstallerKind::kMsi};
  }
  return std::nullopt;
}

}  // namespace tessora::installer
