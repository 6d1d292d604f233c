// Helpers for the installer tests: scratch folders, files, base64 and real minisign key pairs.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "files.hpp"
#include "minisign_keys.hpp"
#include "scratch_folder.hpp"

namespace tessora::installer::testing {

using tessora::testing::base64_of;
using tessora::testing::KeyPair;
using tessora::testing::make_key_pair;
using tessora::testing::read_file;
using tessora::testing::ScratchFolder;
using tessora::testing::sign_file;
using tessora::testing::write_file;

std::vector<std::uint8_t> bytes_of(std::string_view text);

}  // namespace tessora::installer::testing
