/*
 * Tests check_signature with real minisign key pairs and signature files, made once per suite. The
 * tests cover binding to the announced release version, tampered package or signature bytes,
 * malformed signature and key files, the decoder texts for bad base64, the key built into the
 * program, and a digest computed in advance that stands for the package. The fixture helpers sign
 * one fixed package file. They pass the produced .sig text as base64, the form check_signature
 * takes.
 */
#include "installer/check_signature.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "tessora/deployment.hpp"
#include "test_support.hpp"

namespace tessora::installer {
namespace {

using testing::base64_of;
using testing::bytes_of;

constexpr std::string_view kDifferentKey =
    "The signature was created with a different key than the one provided";
constexpr std::string_view kFailed = "The signature verification failed";
constexpr std::string_view kInvalid = "Invalid encoding in minisign data";
constexpr std::string_view kUnsupported =
    "This signature algorithm is not supported by this implementation";

// Expected mismatch text, with the signed value first and then the release: mismatch("1.2",
// "1.2.0") names 1.2 as signed.
std::string mismatch(std::string_view signed_value, std::string_view release) {
  return "The update was signed for version " + std::string(signed_value) +
         " but the update endpoint announced version " + std::string(release) +
         ". The endpoint response may have been tampered with to force installing a different "
         "release.";
}

// Splits only on '\n', so a preceding CR stays in the line, and a final newline gives no empty
// last line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Appends `end` after every line, the last one included, so a rejoined file always ends with a
// line end.
std::string join_lines(const std::vector<std::string>& lines, std::string_view end = "\n") {
  std::string text;
  for (const auto& line : lines) text += line + std::string(end);
  return text;
}

// Decodes standard base64 into raw bytes for editing fixtures. The buffer starts at the text's
// length, never less than the decoded length, and is then cut to the length libsodium reports. A
// failure throws, so a broken fixture fails the test outright.
std::string decode(std::string_view base64) {
  std::string out(base64.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), base64.data(),
                        base64.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw std::runtime_error("bad base64 in a fixture");
  }
  out.resize(length);
  return out;
}

// Real key pairs and signatures made by the minisign program once for the whole suite.
class CheckSignature : public ::testing::Test {
 protected:
  // Runs once before the suite, so every test shares both key pairs and the one package file in
  // the scratch folder.
  static void SetUpTestSuite() {
    folder_ = std::make_unique<testing::ScratchFolder>();
    keys_ = testing::make_key_pair(folder_->path(), "release");
    other_keys_ = testing::make_key_pair(folder_->path(), "other");
    package_text_ = "MZ" + std::string(3000, '\x90') + "installer payload";
    package_file_ = folder_->path() / "Tessora_1.2.3_x64-setup.exe";
    testing::write_file(package_file_, package_text_);
  }
  static void TearDownTestSuite() { folder_.reset(); }

  static std::string sign(std::string_view trusted_comment, bool legacy = false,
                          const testing::KeyPair* keys = nullptr) {
    return testing::sign_file(keys != nullptr ? *keys : keys_, package_file_, trusted_comment,
                              legacy);
  }

  // The defaults are the good path: release 1.2.3, no version requirement, the unchanged package
  // and keys_'s public key. Each case overrides only what it varies.
  static Result<void, std::string> check(const std::string& signature_file,
                                         std::string_view release = "1.2.3",
                                         bool require_signed_version = false,
                                         std::optional<std::string> package = std::nullopt,
                                         std::optional<std::string> pubkey_base64 = std::nullopt) {
    const auto bytes = bytes_of(package.value_or(package_text_));
    return check_signature(bytes, base64_of(signature_file),
                           pubkey_base64.value_or(keys_.public_key_base64()), release,
                           require_signed_version);
  }

  static std::unique_ptr<testing::ScratchFolder> folder_;
  static testing::KeyPair keys_;
  static testing::KeyPair other_keys_;
  static std::string package_text_;
  static std::filesystem::path package_file_;
};

std::unique_ptr<testing::ScratchFolder> CheckSignature::folder_;
testing::KeyPair CheckSignature::keys_;
testing::KeyPair CheckSignature::other_keys_;
std::string CheckSignature::package_text_;
std::filesystem::path CheckSignature::package_file_;

// An empty expected error means the result must be ok. ASSERT_FALSE returns from this helper only,
// so the caller's loop still runs the remaining cases.
void expect_result(const Result<void, std::string>& result, std::string_view expected_error,
                   const std::string& label) {
  if (expected_error.empty()) {
    EXPECT_TRUE(result.ok()) << label << ": " << result.error();
  } else {
    ASSERT_FALSE(result.ok()) << label;
    EXPECT_EQ(result.error(), expected_error) << label;
  }
}

// The cases expect a leading v to be dropped, so v1.2.3 matches 1.2.3. Suffixes are kept, so
// 1.2.3+build.7 mismatches, and 1.2 does not equal 1.2.0. With two version fields the first,
// 1.2.4, is reported. A comment without a version passes unless require_signed_version is set.
TEST_F(CheckSignature, BindsTheSignatureToTheReleaseVersion) {
  const struct {
    bool legacy;
    std::string trusted_comment;
    std::string release;
    bool require_signed_version;
    std::string error;  // empty: accepted
  } cases[] = {
      {false, "file:setup.exe\tversion:1.2.3", "1.2.3", false, ""},
      {true, "file:setup.exe\tversion:1.2.3", "1.2.3", false, ""},
      {false, "file:setup.exe\tversion:v1.2.3", "1.2.3", false, ""},
      {false, "file:setup.exe\tversion:1.2.3+build.7", "1.2.3", false,
       mismatch("1.2.3+build.7", "1.2.3")},
      {true, "version:1.2", "1.2.0", false, mismatch("1.2", "1.2.0")},
      {false, "version:1.2.3-beta.1", "1.2.3", false, mismatch("1.2.3-beta.1", "1.2.3")},
      {false, "version:1.2.4\tversion:1.2.3", "1.2.3", false, mismatch("1.2.4", "1.2.3")},
      {false, "timestamp:1700000000\tfile:setup.exe", "1.2.3", false, ""},
      {false, "timestamp:1700000000\tfile:setup.exe", "1.2.3", true,
       "The update signature does not specify the version it was signed for, which "
       "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
       "`requireSignedVersion`."},
      {true, "version:1.2.3", "1.2.3", true, ""},
      {false, "file:setup.exe\tversion:9.9.9", "9.9.9", true, ""},
      {false, "version:v1.9.0-rc.9", "1.9.0-rc.9", false, ""},
      {false, "version:1.2.9", "1.2.3", false, mismatch("1.2.9", "1.2.3")},
      {false, "version:1.9", "1.9.0", false, mismatch("1.9", "1.9.0")},
  };
  for (const auto& c : cases) {
    expect_result(check(sign(c.trusted_comment, c.legacy), c.release, c.require_signed_version),
                  c.error, c.trusted_comment + (c.legacy ? " (legacy)" : ""));
  }
}

TEST_F(CheckSignature, RefusesTamperedMaterial) {
  const std::string prehashed = sign("file:setup.exe\tversion:1.2.3");
  const std::string legacy = sign("file:setup.exe\tversion:1.2.3", true);
  std::string changed_package = package_text_;
  // One byte inside the package changes. longer_package keeps every byte and appends a NUL, so
  // extra bytes after a correct prefix must fail too.
  changed_package[100] = 'x';
  const std::string longer_package = package_text_ + '\0';

  // Rewrites one zero-indexed line: 1 is the signature blob, 2 the trusted comment and 3 the
  // global signature.
  const auto with_line = [](const std::string& file, std::size_t index,
                            const std::function<std::string(std::string)>& change) {
    auto lines = split_lines(file);
    lines[index] = change(lines[index]);
    return join_lines(lines);
  };
  // Flips the lowest bit of one decoded byte and re-encodes it, so the base64 stays well formed
  // and only verification can fail.
  const auto flip_decoded_byte = [](std::size_t offset) {
    return [offset](std::string line) {
      std::string bytes = decode(line);
      bytes[offset] = static_cast<char>(bytes[offset] ^ 0x01);
      return base64_of(bytes);
    };
  };
  // The other key's signature, relabelled with the configured key's id.
  const std::string configured_key_id =
      decode(split_lines(testing::read_file(keys_.public_key_file))[1]).substr(2, 8);
  const std::string forged =
      with_line(sign("version:1.2.3", false, &other_keys_), 1, [&](std::string line) {
        std::string bytes = decode(line);
        bytes.replace(2, 8, configured_key_id);
        return base64_of(bytes);
      });

  // Offset 40 of the signature line lies in the signature proper, past the two algorithm bytes and
  // the eight key id bytes.
  const struct {
    const char* label;
    std::string signature;
    std::optional<std::string> package;
    std::string_view error;
  } cases[] = {
      {"changed package, prehashed", prehashed, changed_package, kFailed},
      {"changed package, legacy", legacy, changed_package, kFailed},
      {"extended package", prehashed, longer_package, kFailed},
      {"changed trusted comment",
       with_line(prehashed, 2,
                 [](std::string) { return "trusted comment: file:setup.exe\tversion:9.9.9"; }),
       std::nullopt, kFailed},
      {"changed package signature", with_line(prehashed, 1, flip_decoded_byte(40)), std::nullopt,
       kFailed},
      {"changed global signature", with_line(prehashed, 3, flip_decoded_byte(5)), std::nullopt,
       kFailed},
      {"legacy signature relabelled as prehashed",
       with_line(legacy, 1,
                 [](std::string line) {
                   std::string bytes = decode(line);
                   // Byte 1 set to 'D' turns the legacy algorithm id "Ed" into the prehashed "ED",
                   // so the legacy signature is checked against a digest.
                   bytes[1] = 'D';
                   return base64_of(bytes);
                 }),
       std::nullopt, kFailed},
      {"other key", sign("version:1.2.3", false, &other_keys_), std::nullopt, kDifferentKey},
      {"other key with this key's id", forged, std::nullopt, kFailed},
      // A foreign key id is reported even when the signature bytes are garbage: no arithmetic runs.
      {"other key, garbage signature",
       with_line(sign("version:1.2.3", false, &other_keys_), 1,
                 [](std::string line) {
                   std::string bytes = decode(line);
                   // Keeps the algorithm and key id in bytes 0 to 9 and zeroes the rest.
                   for (std::size_t i = 10; i < bytes.size(); ++i) bytes[i] = '\0';
                   return base64_of(bytes);
                 }),
       std::nullopt, kDifferentKey},
  };
  for (const auto& c : cases) {
    expect_result(check(c.signature, "1.2.3", false, c.package), c.error, c.label);
  }
}

TEST_F(CheckSignature, RefusesMalformedSignatureFiles) {
  const std::string good = sign("file:setup.exe\tversion:1.2.3");
  const auto lines = split_lines(good);
  const auto replaced = [&](std::size_t index, std::string line) {
    auto copy = lines;
    copy[index] = std::move(line);
    return join_lines(copy);
  };
  const std::string signature_bytes = decode(lines[1]);
  const std::string global_bytes = decode(lines[3]);
  // Drops the final '\n'.
  std::string no_final_newline = good;
  no_final_newline.pop_back();

  // The good signature line decodes to 74 bytes (2 algorithm, 8 key id, 64 signature), so 73 and
  // 75 bytes fail; 63 and 65 fail for the 64-byte global signature. A file needs exactly four
  // lines. A wrong first letter or a lower-case e is invalid, while Ex is unsupported. CR LF line
  // ends are accepted.
  const struct {
    const char* label;
    std::string file;
    std::string_view error;
  } cases[] = {
      {"line ends CR LF", join_lines(lines, "\r\n"), ""},
      {"no line end after the last line", no_final_newline, ""},
      {"three lines", join_lines({lines[0], lines[1], lines[2]}), kInvalid},
      {"a fifth line", good + "extra\n", kInvalid},
      {"empty file", "", kInvalid},
      {"signature line not base64", replaced(1, "not base64!"), kInvalid},
      {"signature line of 73 bytes", replaced(1, base64_of(signature_bytes.substr(0, 73))),
       kInvalid},
      {"signature line not starting E", replaced(1, base64_of("X" + signature_bytes.substr(1))),
       kInvalid},
      {"signature line starting e", replaced(1, base64_of("eD" + signature_bytes.substr(2))),
       kInvalid},
      {"signature line of 75 bytes", replaced(1, base64_of(signature_bytes + "\x01")), kInvalid},
      {"algorithm Ex", replaced(1, base64_of("Ex" + signature_bytes.substr(2))), kUnsupported},
      {"trusted comment prefix missing", replaced(2, "trusted: version:1.2.3"), kInvalid},
      {"global signature of 63 bytes", replaced(3, base64_of(global_bytes.substr(0, 63))),
       kInvalid},
      {"global signature of 65 bytes", replaced(3, base64_of(global_bytes + "\x01")), kInvalid},
  };
  for (const auto& c : cases) {
    expect_result(check(c.file), c.error, c.label);
  }
}

// not_text is valid base64 of bytes that are not text; that case gets the long message quoting the
// signature given.
TEST_F(CheckSignature, ReportsSignatureTextsThatAreNotBase64OrText) {
  const std::string good = sign("version:1.2.3");
  const auto bytes = bytes_of(package_text_);
  const std::string key = keys_.public_key_base64();

  const std::string not_text = base64_of("untrusted comment: \xff\xfe\n");
  auto result = check_signature(bytes, not_text, key, "1.2.3", false);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "The signature " + not_text +
                                " could not be decoded, please check if it is a valid base64 "
                                "string. The signature must be the contents of the `.sig` file "
                                "generated by the release bundler, as a string.");

  const std::string encoded = base64_of(good);
  // The raw .sig file fails at offset 9, the space after "untrusted", because 32 is no base64
  // symbol. Dropping the last base64 character leaves bad padding.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"@" + encoded.substr(1), "Invalid symbol 64, offset 0."},
      {encoded.substr(0, encoded.size() - 1), "Invalid padding"},
      {"QUJDR", "Invalid input length: 5"},
      {good, "Invalid symbol 32, offset 9."},  // the file itself, not its base64 form
  };
  for (const auto& c : cases) {
    auto decoded = check_signature(bytes, c.text, key, "1.2.3", false);
    ASSERT_FALSE(decoded.ok()) << c.error;
    EXPECT_EQ(decoded.error(), c.error);
  }
}

// The key text has two lines, a comment and a base64 line of 42 bytes (2 algorithm, 8 key id, 32
// key). key_file keeps the comment, swaps in a new key line and base64-encodes the whole file.
TEST_F(CheckSignature, RefusesMalformedPublicKeys) {
  const std::string signature = sign("version:1.2.3");
  const auto key_lines = split_lines(testing::read_file(keys_.public_key_file));
  const std::string key_bytes = decode(key_lines[1]);
  const auto key_file = [&](std::string line) {
    return base64_of(key_lines[0] + "\n" + line + "\n");
  };

  // Unlike the signature line, the key accepts "ED", and "eD" is unsupported rather than invalid.
  // One line, 41 bytes or 43 bytes are invalid. A leading '#' is blamed by the outer decoder at
  // offset 0.
  const struct {
    const char* label;
    std::string key_base64;
    std::string_view error;
  } cases[] = {
      {"upper-case algorithm letter", key_file(base64_of("ED" + key_bytes.substr(2))), ""},
      {"key line ended by CR LF", base64_of(key_lines[0] + "\r\n" + key_lines[1] + "\r\n"), ""},
      {"key line without line end", base64_of(key_lines[0] + "\n" + key_lines[1]), ""},
      {"one line only", base64_of(key_lines[1]), kInvalid},
      {"key line not base64", key_file("RWQ*"), kInvalid},
      {"key of 41 bytes", key_file(base64_of(key_bytes.substr(0, 41))), kInvalid},
      {"key of 43 bytes", key_file(base64_of(key_bytes + "\x01")), kInvalid},
      {"algorithm Ex", key_file(base64_of("Ex" + key_bytes.substr(2))), kUnsupported},
      {"algorithm Xd", key_file(base64_of("Xd" + key_bytes.substr(2))), kUnsupported},
      {"algorithm eD", key_file(base64_of("eD" + key_bytes.substr(2))), kUnsupported},
      {"not text", base64_of("comment\n\xff\n"), kInvalid},
      {"outer text not base64", "#" + key_file(key_lines[1]), "Invalid symbol 35, offset 0."},
  };
  for (const auto& c : cases) {
    expect_result(check(signature, "1.2.3", false, std::nullopt, c.key_base64), c.error, c.label);
  }
}

// The key compiled into the build decodes: a package signed with another key is refused for
// being from another key, not for a malformed key.
TEST_F(CheckSignature, TheDeployedKeyDecodes) {
  auto result = check_signature(bytes_of(package_text_), base64_of(sign("version:1.2.3")),
                                deployment::kUpdaterPubkey, "1.2.3", false);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kDifferentKey);
}

// A digest computed while the package arrived stands for the package under a prehashed signature:
// the right one verifies, one of other bytes fails like the other bytes themselves would. A
// legacy signature always covers the bytes, whatever digest comes along. Key, algorithm and
// version checks are the same on both paths.
TEST_F(CheckSignature, APrecomputedDigestStandsForThePackageOfAPrehashedSignature) {
  const auto package = bytes_of(package_text_);
  // The digest is crypto_generichash (BLAKE2b) of the untouched package, at PackageDigest's
  // length. wrong differs only in the lowest bit of its first byte.
  PackageDigest right{};
  crypto_generichash(right.data(), right.size(), package.data(), package.size(), nullptr, 0);
  PackageDigest wrong = right;
  wrong[0] ^= 1;
  const std::string prehashed = base64_of(sign("version:1.2.3"));
  const std::string legacy = base64_of(sign("version:1.2.3", true));
  const std::string other_key = base64_of(sign("version:1.2.3", false, &other_keys_));
  const auto tampered = bytes_of(package_text_ + "!");
  // With a digest, a prehashed signature ignores the bytes, so the right digest passes even beside
  // tampered bytes; without a digest, tampered bytes fail. A legacy signature ignores any digest
  // and checks the bytes.
  const struct {
    const char* label;
    std::vector<std::uint8_t> package;
    std::optional<PackageDigest> digest;
    std::string signature;
    std::string release;
    std::string error;
  } cases[] = {
      {"prehashed, right digest", package, right, prehashed, "1.2.3", ""},
      {"prehashed, right digest of other bytes", tampered, right, prehashed, "1.2.3", ""},
      {"prehashed, wrong digest", package, wrong, prehashed, "1.2.3", std::string(kFailed)},
      {"prehashed, no digest, tampered", tampered, std::nullopt, prehashed, "1.2.3",
       std::string(kFailed)},
      {"legacy, wrong digest", package, wrong, legacy, "1.2.3", ""},
      {"legacy, right digest, tampered", tampered, right, legacy, "1.2.3", std::string(kFailed)},
      {"other key, right digest", package, right, other_key, "1.2.3", std::string(kDifferentKey)},
      {"right digest, other release", package, right, prehashed, "1.2.4",
       mismatch("1.2.3", "1.2.4")},
  };
  for (const auto& c : cases) {
    expect_result(check_signature(c.package, c.digest, c.signature, keys_.public_key_base64(),
                                  c.release, false),
                  c.error, c.label);
  }
  // Takes the base64 text; text that does not decode gives false, not an error.
  EXPECT_TRUE(is_prehashed_signature(prehashed));
  EXPECT_FALSE(is_prehashed_signature(legacy));
  EXPECT_FALSE(is_prehashed_signature("not base64"));
}

}  // namespace
}  // namespace tessora::installer
