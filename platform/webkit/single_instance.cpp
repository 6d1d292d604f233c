#include "webkit/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace tessora {
namespace {

constexpr std::string_view kShown = "shown\n";

void close_if_open(int fd) {
  if (fd >= 0) ::close(fd);
}

std::string os_error(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// The folder holds the account's lock and socket: it must belong to this account and be closed
// to others, or another account could answer for us or keep us from starting.
Result<void, std::string> make_private_folder(const std::filesystem::path& folder) {
  // The folders above it are made too (closed to others, as new folders of the account should
  // be): a launch that found the cache folder missing and went on to the next place would lock
  // elsewhere than a later launch that finds it made by the first copy's webview.
  std::filesystem::path above;
  for (const auto& part : folder.parent_path()) {
    above /= part;
    ::mkdir(above.c_str(), 0700);  // a part that cannot be made fails the folder itself below
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return Err{os_error("cannot create the runtime folder " + folder.string())};
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    return Err{os_error("cannot read the runtime folder " + folder.string())};
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    return Err{"the runtime folder " + folder.string() + " is not a folder of this account"};
  }
  // The folder is this shell's own; one left open to others (an older umask, a copy) is closed.
  if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return Err{os_error("cannot close the runtime folder " + folder.string() + " to others")};
  }
  return {};
}

bool socket_address(const std::filesystem::path& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

// The running copy's socket, or -1 when it cannot listen (a path too long for a socket name):
// the lock alone then still keeps a second copy out.
int listen_on(const std::filesystem::path& path) {
  sockaddr_un address{};
  if (!socket_address(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  ::unlink(path.c_str());  // left by a copy that crashed; this copy holds the lock now
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the process at the other end of a connected local socket runs as this account.
bool of_this_account(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

enum class Asked { shown, no_answer };

// Asks the running copy to show its window. No answer comes from a copy that has not yet
// listened or is ending.
Asked ask_running_copy(const std::filesystem::path& path,
                       std::chrono::steady_clock::time_point deadline) {
  sockaddr_un address{};
  if (!socket_address(path, address)) return Asked::no_answer;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Asked::no_answer;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      !of_this_account(fd)) {
    // Whatever listens there for another account is not our running copy, and its word that the
    // window is shown means nothing.
    ::close(fd);
    return Asked::no_answer;
  }
  std::string reply;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[16];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
    if (reply.size() >= kShown.size()) break;
  }
  ::close(fd);
  return reply == kShown ? Asked::shown : Asked::no_answer;
}

// The lock is held: the running copy is asked to show itself until it answers, or the lock comes
// free (a copy that was ending has gone), or `patience` runs out. Takes `lock_fd`.
Result<InstanceOutcome, std::string> wait_for_running_copy(int lock_fd,
                                                           const std::filesystem::path& socket_path,
                                                           std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (ask_running_copy(socket_path, deadline) == Asked::shown) {
      ::close(lock_fd);
      return InstanceOutcome(ShownByRunningCopy{});
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(lock_fd);
      return Err{std::string("another copy is running on this display and does not answer")};
    }
    // The running copy is starting or ending: try again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      return InstanceOutcome(InstanceClaim(lock_fd, listen_on(socket_path)));
    }
  }
}

}  // namespace

InstanceClaim::InstanceClaim(InstanceClaim&& other) noexcept
    : lock_fd_(std::exchange(other.lock_fd_, -1)),
      listen_fd_(std::exchange(other.listen_fd_, -1)) {}

InstanceClaim::~InstanceClaim() {
  close_if_open(listen_fd_);
  close_if_open(lock_fd_);
}

bool InstanceClaim::answer_one() const {
  if (listen_fd_ < 0) return false;
  const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return false;
  // Only a launch of this account may move this account's window.
  const bool same_account = of_this_account(fd);
  if (same_account) {
    [[maybe_unused]] const ssize_t sent = ::send(fd, kShown.data(), kShown.size(), MSG_NOSIGNAL);
  }
  ::close(fd);
  return same_account;
}

std::string local_display_name(std::string_view display) {
  const auto colon = display.rfind(':');
  if (colon == std::string_view::npos) return std::string(display);
  std::string_view host = display.substr(0, colon);
  std::string_view number = display.substr(colon + 1);
  // ":0.1" is screen 1 of display 0: one display, one copy.
  if (const auto dot = number.find('.'); dot != std::string_view::npos)
    number = number.substr(0, dot);
  // "unix:0" (Xlib) and "unix/:0" (XCB's protocol prefix) reach the display through the same
  // local socket as ":0". Other hosts, "localhost" included, are reached over TCP and may be a
  // forwarded display of another machine.
  if (host.starts_with("unix/")) host.remove_prefix(5);
  if (host == "unix") host = {};
  return std::string(host) + ":" + std::string(number);
}

std::optional<std::string> loopback_display_number(std::string_view display) {
  const std::string name = local_display_name(display);
  const auto colon = name.rfind(':');
  if (colon == std::string::npos || colon + 1 == name.size()) return std::nullopt;
  std::string_view host = std::string_view(name).substr(0, colon);
  for (std::string_view protocol : {"tcp/", "inet/", "inet6/"}) {
    if (host.starts_with(protocol)) host.remove_prefix(protocol.size());
  }
  if (host != "localhost" && host != "127.0.0.1" && host != "::1" && host != "[::1]")
    return std::nullopt;
  return name.substr(colon + 1);
}

std::string instance_key(std::string_view display) {
  std::string name = local_display_name(display);
  if (name.empty()) name = "default";
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    if (!plain) c = '_';
  }
  return "instance-" + name;
}

std::vector<std::filesystem::path> instance_folders(std::string_view identifier,
                                                    const char* runtime_folder,
                                                    const std::filesystem::path& cache_folder,
                                                    const std::filesystem::path& temporary_folder) {
  const std::string own = std::string(identifier) + ".instance";
  std::vector<std::filesystem::path> folders;
  // A relative runtime folder is not one: the session's variable is then ignored, as everywhere.
  if (runtime_folder != nullptr && std::filesystem::path(runtime_folder).is_absolute()) {
    folders.push_back(std::filesystem::path(runtime_folder) / own);
  }
  folders.push_back(cache_folder / own);
  // Shared with other accounts: the uid keeps the name ours, and the checks of
  // make_private_folder keep out a folder that another account made under it.
  folders.push_back(temporary_folder /
                    (std::string(identifier) + "-" + std::to_string(::geteuid()) + ".instance"));
  return folders;
}

Result<InstanceOutcome, std::string> claim_single_instance(
    const std::vector<std::filesystem::path>& folders, std::string_view display,
    std::chrono::milliseconds patience) {
  const std::string key = instance_key(display);
  std::string reason = "no folder for the lock";
  for (const auto& folder : folders) {
    if (auto made = make_private_folder(folder); !made) {
      reason = made.error();
      continue;
    }
    const auto lock_path = folder / (key + ".lock");
    const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0) {
      reason = os_error("cannot open the lock file " + lock_path.string());
      continue;
    }
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      return InstanceOutcome(InstanceClaim(lock_fd, listen_on(folder / (key + ".socket"))));
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      reason = os_error("cannot lock " + lock_path.string());
      ::close(lock_fd);
      continue;
    }
    // Held: a copy runs (or is ending) with this folder, so this is the folder of the claim.
    return wait_for_running_copy(lock_fd, folder / (key + ".socket"), patience);
  }
  return InstanceOutcome(NoLockFolder{reason});
}

}  // namespace tessora
