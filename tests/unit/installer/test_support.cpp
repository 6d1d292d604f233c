/*
 * Helpers for the installer tests: a temporary folder removed with its contents, whole-file binary
 * reads and writes, and libsodium base64. A quiet program launcher runs the minisign tool, which
 * must be found on PATH, to make key pairs and signatures.
 */
#include "test_support.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tessora::installer::testing {

ScratchFolder::ScratchFolder() {
  // mkdtemp rewrites the trailing XXXXXX in place and creates the folder, so it needs the string's
  // own writable buffer.
  std::string pattern = (std::filesystem::temp_directory_path() / "tessora-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps the destructor from throwing if the folder cannot be removed.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // One check after the write catches both a file that could not be opened and a write that
  // failed.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

std::string base64_of(std::string_view bytes) {
  const std::size_t size = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(size, '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the terminating NUL: 3 bytes give 4 characters plus 1, so a size of
  // 5 is shrunk to 4.
  out.resize(size - 1);  // the terminating NUL
  return out;
}

int run_program(const std::vector<std::string>& argv) {
  // posix_spawnp wants non-const char pointers, so the arguments are copied and pointed into; the
  // null entry ends the list.
  std::vector<std::string> copy = argv;
  std::vector<char*> pointers;
  for (auto& argument : copy) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input, output and error go to /dev/null, so the child can neither wait for input nor
  // write into the test's output.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int error =
      posix_spawnp(&child, pointers.front(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  // A child ended by a signal is reported as -1, the same as one that could not be started.
  if (::waitpid(child, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

KeyPair make_key_pair(const std::filesystem::path& folder, std::string_view name) {
  KeyPair keys{folder / (std::string(name) + ".pub"), folder / (std::string(name) + ".key")};
  if (run_program({"minisign", "-G", "-W", "-f", "-p", keys.public_key_file.string(), "-s",
                   keys.secret_key_file.string()}) != 0) {
    throw std::runtime_error("minisign could not make a key pair");
  }
  return keys;
}

std::string sign_file(const KeyPair& keys, const std::filesystem::path& file,
                      std::string_view trusted_comment, bool legacy) {
  // The two formats get different file names, so both signatures of one file can exist side by
  // side.
  const std::filesystem::path signature = file.string() + (legacy ? ".legacy.sig" : ".sig");
  std::vector<std::string> argv{"minisign", "-S"};
  if (legacy) argv.emplace_back("-l");
  for (const auto& argument :
       {std::string("-s"), keys.secret_key_file.string(), std::string("-m"), file.string(),
        std::string("-x"), signature.string(), std::string("-t"), std::string(trusted_comment)}) {
    argv.push_back(argument);
  }
  if (run_program(argv) != 0) throw std::runtime_error("minisign could not sign");
  // The answer is the signature's content, read from the file minisign wrote.
  return read_file(signature);
}

}  // namespace tessora::installer::testing
