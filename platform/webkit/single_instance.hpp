// One running copy per account and display. The first copy holds a lock file in a private folder
// of the account (its runtime folder where the session has one) and listens on a socket beside
// it; a later launch on the same display asks that copy to show its window and ends, touching
// nothing else. The lock is an flock, so the
// kernel frees it when a copy ends in any way, a crash included: a stale socket or lock file never
// blocks a start.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"

namespace tessora {

// Held by the running copy for as long as its process lives.
class InstanceClaim {
 public:
  InstanceClaim(int lock_fd, int listen_fd) : lock_fd_(lock_fd), listen_fd_(listen_fd) {}
  InstanceClaim(InstanceClaim&& other) noexcept;
  InstanceClaim& operator=(InstanceClaim&&) = delete;
  InstanceClaim(const InstanceClaim&) = delete;
  ~InstanceClaim();

  // Readable when a later launch waits for an answer; -1 when the socket could not be opened.
  int listening_socket() const { return listen_fd_; }
  // Takes one waiting launch and tells it that the window is being shown. False when none was
  // waiting or it is not of this account.
  bool answer_one() const;

 private:
  int lock_fd_;
  int listen_fd_;
};

// A launch that found a running copy, which has brought its window to the front.
struct ShownByRunningCopy {};

// A launch that found no folder where the lock can be kept (read-only, full, not this account's):
// it runs without one rather than not at all. `reason` says why the last folder failed.
struct NoLockFolder {
  std::string reason;
};

using InstanceOutcome = std::variant<InstanceClaim, ShownByRunningCopy, NoLockFolder>;

// The one name of a display that the windowing system names in several ways: "unix:0", "unix/:0",
// ":0.1" and ":0" all reach local display 0 through its socket and become ":0". A host name stays,
// since "localhost:10" may be a tunnel to another machine's display.
std::string local_display_name(std::string_view display);

// The display number of a name that reaches a display of this machine over TCP ("localhost:0",
// "127.0.0.1:0.1", "tcp/localhost:0"), which may be the local display of that number or a tunnel
// to another machine's; nothing for any other name.
std::optional<std::string> loopback_display_number(std::string_view display);

// The lock and socket names for `display` (as the windowing system names it) in `folder`.
std::string instance_key(std::string_view display);

// Where the lock may be kept, in the order tried: the session's runtime folder when it has one,
// the account's cache folder, and a folder of the account's own in the temporary folder.
std::vector<std::filesystem::path> instance_folders(std::string_view identifier,
                                                    const char* runtime_folder,
                                                    const std::filesystem::path& cache_folder,
                                                    const std::filesystem::path& temporary_folder);

// Claims the display for this copy, or has the running copy show itself. The first of `folders`
// that can hold a private lock is used, the folders above it made when missing, so that every
// launch chooses alike whatever existed before it; a copy that is ending releases the display
// when its process has gone, and the launch waits for that, up to `patience`, and then fails with
// a reason.
Result<InstanceOutcome, std::string> claim_single_instance(
    const std::vector<std::filesystem::path>& folders, std::string_view display,
    std::chrono::milliseconds patience = std::chrono::seconds(30));

}  // namespace tessora
