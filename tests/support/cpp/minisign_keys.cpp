/*
 * Drives the minisign program through run_program to make a key pair without a password, and to
 * make signatures whose file is then read back through read_file. A nonzero exit status or -1 from
 * run_program becomes a runtime_error.
 */
#include "minisign_keys.hpp"

#include <stdexcept>
#include <vector>

namespace tessora::testing {

KeyPair make_key_pair(const std::filesystem::path& folder, std::string_view name,
                      ErrorOutput error_output) {
  KeyPair keys{folder / (std::string(name) + ".pub"), folder / (std::string(name) + ".key")};
  // With -f, minisign overwrites key files already in the folder, so a second call with the same
  // name replaces the pair instead of failing.
  if (run_program({"minisign", "-G", "-W", "-f", "-p", keys.public_key_file.string(), "-s",
                   keys.secret_key_file.string()},
                  error_output) != 0) {
    throw std::runtime_error("minisign could not make a key pair");
  }
  return keys;
}

std::string sign_file(const KeyPair& keys, const std::filesystem::path& file,
                      std::string_view trusted_comment, bool legacy, ErrorOutput error_output) {
  // Legacy and prehashed signatures get different file names, so both kinds can be made for one
  // file side by side.
  const std::filesystem::path signature = file.string() + (legacy ? ".legacy.sig" : ".sig");
  std::vector<std::string> argv{"minisign", "-S"};
  if (legacy) argv.emplace_back("-l");
  for (const auto& argument :
       {std::string("-s"), keys.secret_key_file.string(), std::string("-m"), file.string(),
        std::string("-x"), signature.string(), std::string("-t"), std::string(trusted_comment)}) {
    argv.push_back(argument);
  }
  if (run_program(argv, error_output) != 0) throw std::runtime_error("minisign could not sign");
  return read_file(signature);
}

}  // namespace tessora::testing
