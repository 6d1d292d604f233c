/*
 * Reads the process's own command line and executable location from /proc/self.
 */
#include "webkit/process_info.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>

namespace tessora {

std::vector<std::string> read_process_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  // Arguments are NUL-separated: "a\0bc\0" yields "a" and "bc", and the trailing NUL adds no empty
  // argument.
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

std::optional<std::string> executable_path() {
  std::string path(4096, '\0');
  ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return std::nullopt;
  // readlink writes no terminating NUL; its returned length trims the zero-filled buffer.
  path.resize(static_cast<std::size_t>(length));
  return path;
}

std::string executable_directory() {
  std::optional<std::string> path = executable_path();
  std::size_t slash = path ? path->rfind('/') : std::string::npos;
  // "/usr/bin/app" gives "/usr/bin"; an unreadable path or one without a slash gives ".".
  return slash == std::string::npos ? "." : path->substr(0, slash);
}

}  // namespace tessora
