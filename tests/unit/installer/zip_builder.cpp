/*
 * Builds real zip archives with libzip from in-memory entries. Folders are added as directories
 * and everything else from a memory buffer. Each entry gets a Unix file type and mode in its
 * external attributes before the archive is written and read back as bytes.
 */
#include "zip_builder.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <memory>
#include <stdexcept>

#include "test_support.hpp"

namespace tessora::installer::testing {

namespace {

// Special files get their type bits with mode 0644; a link's content is its target text.
zip_uint32_t unix_mode(ZipEntry::Type type) {
  switch (type) {
    case ZipEntry::Type::kFile:
      return S_IFREG | 0644u;
    case ZipEntry::Type::kFolder:
      return S_IFDIR | 0755u;
    case ZipEntry::Type::kSymlink:
      return S_IFLNK | 0777u;
    case ZipEntry::Type::kFifo:
      return S_IFIFO | 0644u;
    case ZipEntry::Type::kCharDevice:
      return S_IFCHR | 0644u;
    case ZipEntry::Type::kBlockDevice:
      return S_IFBLK | 0644u;
    case ZipEntry::Type::kSocket:
      return S_IFSOCK | 0644u;
  }
  // Reached only by a value outside the listed kinds.
  return S_IFREG | 0644u;
}

}  // namespace

std::vector<std::uint8_t> make_zip(const std::filesystem::path& path,
                                   const std::vector<ZipEntry>& entries) {
  if (entries.empty()) {
    // libzip writes no file for an archive without entries; an empty archive is its end record.
    std::vector<std::uint8_t> empty{'P', 'K', 5, 6};
    // Nothing is written at path here. The 22 bytes are the end record's signature followed by
    // zero counts, sizes and comment length.
    empty.resize(22, 0);
    return empty;
  }
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open failed");
  // Discarding frees the archive without writing it, before the throw.
  const auto fail = [&](const std::string& what) {
    zip_discard(archive);
    throw std::runtime_error(what);
  };
  for (const auto& entry : entries) {
    zip_int64_t index = -1;
    if (entry.type == ZipEntry::Type::kFolder) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // libzip copies nothing until the archive is closed, so the content must outlive the loop.
      zip_source_t* source =
          zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
      if (source == nullptr) fail("zip_source_buffer failed");
      index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
      // Until zip_file_add takes the source, it still belongs here and must be freed.
      if (index < 0) zip_source_free(source);
    }
    if (index < 0) fail("cannot add " + entry.name + ": " + zip_strerror(archive));
    const zip_uint32_t mode = unix_mode(entry.type);
    if (zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                         ZIP_OPSYS_UNIX, mode << 16) != 0) {
      fail("cannot set attributes");
    }
  }
  if (zip_close(archive) != 0) fail("zip_close failed");
  // zip_close has written the file, so its bytes are read back from disk.
  const std::string bytes = read_file(path);
  return {bytes.begin(), bytes.end()};
}

}  // namespace tessora::installer::testing
