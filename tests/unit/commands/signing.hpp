// Release-record signatures for the update commands' tests, made with the minisign program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "files.hpp"
#include "minisign_keys.hpp"

namespace tessora::testing {

// The release record's form of a signature of `content`: base64 of the signature file.
std::string signature_of(const KeyPair& keys, const std::filesystem::path& folder,
                         std::string_view content, std::string_view trusted_comment);

}  // namespace tessora::testing
