// Real minisign key pairs and signatures, made with the minisign program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "files.hpp"
#include "run_program.hpp"

namespace tessora::testing {

// A key pair without a password.
struct KeyPair {
  std::filesystem::path public_key_file;
  std::filesystem::path secret_key_file;
  // The update configuration's form of the public key: base64 of the whole key file.
  std::string public_key_base64() const { return base64_of(read_file(public_key_file)); }
};

// Makes `<name>.pub` and `<name>.key` in `folder`; throws when minisign fails.
KeyPair make_key_pair(const std::filesystem::path& folder, std::string_view name,
                      ErrorOutput error_output = ErrorOutput::discard);

// Signs `file` (prehashed, or in the legacy format) into `<file>.sig` or `<file>.legacy.sig` and
// returns the signature file's text; throws when minisign fails.
std::string sign_file(const KeyPair& keys, const std::filesystem::path& file,
                      std::string_view trusted_comment, bool legacy,
                      ErrorOutput error_output = ErrorOutput::discard);

}  // namespace tessora::testing
