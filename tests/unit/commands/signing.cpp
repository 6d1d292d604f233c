/*
 * Helpers for update tests that need real minisign material. The code runs external programs with
 * all standard streams on /dev/null, reads and writes whole files in binary mode, and
 * base64-encodes bytes. Keys and signatures are made by running minisign into a given folder and
 * reading back the files it writes. make_signing_keys must run first, because signature_of signs
 * with the secret key file it produced.
 */
#include "signing.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace tessora::testing {

// Returns -1 when the spawn fails, when waitpid fails, or when the child did not exit normally
// (for example, it was killed by a signal); otherwise returns the child's exit status.
int run_program(const std::vector<std::string>& argv) {
  // Copied because posix_spawnp takes mutable char* arguments and data() on a const string gives
  // const char*. The copies must outlive the spawn call.
  std::vector<std::string> copy = argv;
  std::vector<char*> pointers;
  for (auto& argument : copy) pointers.push_back(argument.data());
  // The argument vector must end with a null pointer.
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 0, 1 and 2 are reopened on /dev/null in the child only, so a program waiting for
  // input or printing cannot stall or clutter the test.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int error =
      posix_spawnp(&child, pointers.front(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  if (::waitpid(child, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads in binary mode so that signature bytes arrive unchanged; an empty file yields an empty
  // string.
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A single check after the write catches both a failed open and a failed write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Standard padded base64. Whole 3-byte groups become 4 characters; a remainder of 1 or 2 bytes is
// padded with "==" or "=". Example: "M" (0x4D) gives n = 0x4D0000; n >> 18 is 19, which maps to
// 'T', and (n >> 12) & 63 is 16, which maps to 'Q', so the result is "TQ==".
std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Bytes are cast through unsigned char so that values above 0x7F do not sign-extend into the
  // shifted group.
  auto at = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned n = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63],
            kAlphabet[n & 63]};
  }
  if (bytes.size() - i == 1) {
    const unsigned n = at(i) << 16;
    out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    const unsigned n = (at(i) << 16) | (at(i + 1) << 8);
    out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63], '='};
  }
  return out;
}

SigningKeys make_signing_keys(const std::filesystem::path& folder) {
  // make_signing_keys: -G makes a pair, -W skips the password, and -f overwrites existing files,
  // so repeated calls on one folder succeed.
  SigningKeys keys{folder / "update.pub", folder / "update.key"};
  if (run_program({"minisign", "-G", "-W", "-f", "-p", keys.public_key.string(), "-s",
                   keys.secret_key.string()}) != 0) {
    throw std::runtime_error("minisign could not make a key pair");
  }
  return keys;
}

std::string signature_of(const SigningKeys& keys, const std::filesystem::path& folder,
                         std::string_view content, std::string_view trusted_comment) {
  // Fixed file names in the folder: each call overwrites the previous package and signature.
  const auto file = folder / "package-to-sign";
  const auto signature = folder / "package-to-sign.sig";
  write_text_file(file, content);
  // The trusted comment given with -t is signed along with the content, so changing it changes
  // what a verifier accepts.
  if (run_program({"minisign", "-S", "-s", keys.secret_key.string(), "-m", file.string(), "-x",
                   signature.string(), "-t", std::string(trusted_comment)}) != 0) {
    throw std::runtime_error("minisign could not sign");
  }
  return base64(read_text_file(signature));
}

}  // namespace tessora::testing
