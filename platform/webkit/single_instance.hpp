// One running copy per account and display. The first copy holds a lock file in the account's
// private runtime folder and listens on a socket beside it; a later launch on the same display
// asks that copy to show its window and ends, touching nothing else. The lock is an flock, so the
// kernel frees it when a copy ends in any way, a crash included: a stale socket or lock file never
// blocks a start.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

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

using InstanceOutcome = std::variant<InstanceClaim, ShownByRunningCopy>;

// The lock and socket names for `display` (as the windowing system names it) in `folder`.
std::string instance_key(std::string_view display);

// Claims the display for this copy, or has the running copy show itself. A copy that is ending
// releases the display when its process has gone; the launch waits for that, up to `patience`,
// and then fails with a reason.
Result<InstanceOutcome, std::string> claim_single_instance(
    const std::filesystem::path& folder, std::string_view display,
    std::chrono::milliseconds patience = std::chrono::seconds(30));

}  // namespace tessora
