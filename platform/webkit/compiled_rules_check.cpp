/*
 * Guards the webview's cached compiled rule lists with a SHA-256 digest kept in a ".digest" file
 * beside each one. check_compiled_rules reads both through read_regular_file and hands back the
 * very bytes it compared. place_checked_rules writes such bytes into a private folder.
 * record_compiled_rules stores the digest of the file as it stands. forget_compiled_rules removes
 * both so the webview compiles again.
 */
#include "webkit/compiled_rules_check.hpp"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/file_descriptor.hpp"
#include "core/gobject_handle.hpp"

namespace tessora {

namespace {

// A digest is 64 hexadecimal digits; anything much longer is not one.
constexpr std::size_t kLargestDigest = 256;

std::string digest_path(const std::string& folder, const std::string& identifier) {
  return folder + "/" + identifier + ".digest";
}

std::string digest_of(std::string_view bytes) {
  return glib::take_string(g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
}

// The bytes of `path` when it is a regular file of at most `limit` bytes, or the errno value of
// why not (ENOENT: nothing there). A link is not followed and a pipe or device is never waited on
// or read; a file that grows past the limit while it is read is refused too.
Result<std::string, int> read_regular_file(const std::string& path, std::size_t limit) {
  // O_NOFOLLOW refuses a link at the final path part, and O_NONBLOCK keeps open from blocking on a
  // FIFO that has no writer.
  FileDescriptor fd(
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return Err{errno};
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return Err{errno};
  if (!S_ISREG(status.st_mode)) return Err{EINVAL};
  if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > limit) return Err{EFBIG};
  // One byte beyond the stated size is allocated so that a file that grew after fstat fills the
  // buffer and reaches the growth check.
  std::string bytes(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    // The buffer doubles up to limit + 1 bytes; a full buffer already past limit means the file is
    // too large. Example: a 10-byte file gets 11 bytes, reads 10, then reaches end of file.
    if (got == bytes.size()) {
      if (bytes.size() > limit) return Err{EFBIG};
      bytes.resize(std::min(limit + 1, bytes.size() * 2));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    // An interrupted read is retried; any other error returns its errno.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err{errno};
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace

std::string compiled_rules_path(const std::string& folder, const std::string& identifier) {
  return folder + "/ContentRuleList-" + identifier;
}

CheckedRules check_compiled_rules(const std::string& folder, const std::string& identifier) {
  auto compiled = read_regular_file(compiled_rules_path(folder, identifier), kLargestCompiledRules);
  if (!compiled) {
    // Only ENOENT means absent; a link (ELOOP), a pipe (EINVAL), an oversized file and any other
    // failure count as damaged.
    return {compiled.error() == ENOENT ? CompiledRulesState::absent : CompiledRulesState::damaged,
            {}};
  }
  auto kept = read_regular_file(digest_path(folder, identifier), kLargestDigest);
  // A missing or unreadable digest file is damaged just as a mismatch is; the texts must be
  // exactly equal.
  if (!kept || *kept != digest_of(*compiled)) return {CompiledRulesState::damaged, {}};
  return {CompiledRulesState::checks_out, std::move(compiled).value()};
}

Result<void> place_checked_rules(const std::string& folder, const std::string& identifier,
                                 std::string_view bytes) {
  const std::string path = compiled_rules_path(folder, identifier);
  // O_EXCL fails if anything already stands at the path, so an existing file is never written
  // through or overwritten.
  FileDescriptor fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  auto failed = [&path](int error) {
    return Err{"cannot write " + path + ": " + g_strerror(error)};
  };
  if (fd.get() < 0) return failed(errno);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(errno);
    // A short write leaves the remaining bytes for the next round.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // close can report a deferred write error, so its failure fails the placement too.
  if (fd.close() != 0) return failed(errno);
  return {};
}

void forget_compiled_rules(const std::string& folder, const std::string& identifier) {
  const std::string compiled = compiled_rules_path(folder, identifier);
  // When unlink fails, a directory at that path is removed if it is empty; any other failure is
  // ignored.
  if (g_unlink(compiled.c_str()) != 0) g_rmdir(compiled.c_str());
  g_unlink(digest_path(folder, identifier).c_str());
}

Result<void> record_compiled_rules(const std::string& folder, const std::string& identifier) {
  const std::string compiled_path = compiled_rules_path(folder, identifier);
  auto compiled = read_regular_file(compiled_path, kLargestCompiledRules);
  if (!compiled) return Err{"cannot read " + compiled_path + ": " + g_strerror(compiled.error())};
  const std::string digest = digest_of(*compiled);
  GError* raw = nullptr;
  // CONSISTENT writes a temporary file and renames it over the digest, and DURABLE also syncs it
  // to disk.
  if (!g_file_set_contents_full(digest_path(folder, identifier).c_str(), digest.data(),
                                static_cast<gssize>(digest.size()),
                                static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                   G_FILE_SET_CONTENTS_DURABLE),
                                0600, &raw)) {
    glib::ErrorPtr error(raw);
    return Err{std::string(error->message)};
  }
  return {};
}

}  // namespace tessora
