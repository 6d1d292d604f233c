// Real minisign key pairs and signatures for update packages, made with the minisign program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::testing {

// Runs `argv` (looked up on PATH) with no input and output discarded; its exit status, or -1.
int run_program(const std::vector<std::string>& argv);

std::string read_text_file(const std::filesystem::path& path);
void write_text_file(const std::filesystem::path& path, std::string_view content);
std::string base64(std::string_view bytes);

struct SigningKeys {
  std::filesystem::path public_key;
  std::filesystem::path secret_key;
  // The configuration's form of the public key: base64 of the whole key file.
  std::string pubkey_setting() const { return base64(read_text_file(public_key)); }
};

SigningKeys make_signing_keys(const std::filesystem::path& folder);

// The release record's form of a signature of `content`: base64 of the signature file.
std::string signature_of(const SigningKeys& keys, const std::filesystem::path& folder,
                         std::string_view content, std::string_view trusted_comment);

}  // namespace tessora::testing
