/*
 * Checks the build-time generator that turns page files into an asset table. stored_asset_order
 * fixes the order the files are stored in, and script_policy_hash gives each script's quoted CSP
 * source. generate_asset_table compresses every file into one Brotli stream, lists global script
 * hashes and per-page hash lists, and rejects bad keys. asset_table_source writes the table out as
 * C++ source for the program to compile.
 */
#include "page_asset_generator.hpp"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include "fixture_files.hpp"
#include "generated_table_view.hpp"

namespace tessora::tools {
namespace {

using testing::bytes_of;

TEST(PageAssetGenerator, StoredOrderPutsThePageFilesFirstThenByteOrder) {
  struct Case {
    std::vector<std::string> given;
    std::vector<std::string> stored;
  };
  // The four page files come first in a fixed order (main.js, index.html, boot-policy.js,
  // styles.css), each only if given. The rest follow in byte order, so "/B.txt" comes before
  // "/a/x.js" because 'B' (0x42) sorts before 'a' (0x61).
  const std::vector<Case> cases = {
      {{"/styles.css", "/boot-policy.js", "/index.html", "/main.js"},
       {"/main.js", "/index.html", "/boot-policy.js", "/styles.css"}},
      {{"/z.png", "/styles.css", "/a/x.js", "/main.js", "/B.txt", "/index.html", "/boot-policy.js"},
       {"/main.js", "/index.html", "/boot-policy.js", "/styles.css", "/B.txt", "/a/x.js",
        "/z.png"}},
      {{"/styles.css", "/index.html"}, {"/index.html", "/styles.css"}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(stored_asset_order(c.given), c.stored);
}

TEST(PageAssetGenerator, ScriptHashIsBase64Sha256InQuotes) {
  // SHA-256 of the empty text and of "abc" (FIPS 180-2 test vector).
  EXPECT_EQ(script_policy_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(script_policy_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // The 32-byte digest is 44 characters of base64, and with "'sha256-" and the closing quote the
  // source is 1 + 7 + 44 + 1 = 53 characters.
  EXPECT_EQ(script_policy_hash("abc").size(), 53u);
}

TEST(PageAssetGenerator, ScriptHashIgnoresCrLfVersusLfOnly) {
  const std::string lf = "line one\nline two\n";
  EXPECT_EQ(script_policy_hash("line one\r\nline two\r\n"), script_policy_hash(lf));
  EXPECT_EQ(script_policy_hash("line one\r\nline two\n"), script_policy_hash(lf));
  // Only a CR directly before an LF is ignored. A lone CR, a doubled CR (after one is dropped,
  // "\r\n" is still left), an extra line, a changed letter or a leading space each change the
  // hash.
  for (const char* other :
       {"line one\rline two\n", "line one\nline two\n\n", "line one\nline twO\n",
        "line one\r\r\nline two\n", " line one\nline two\n"}) {
    SCOPED_TRACE(other);
    EXPECT_NE(script_policy_hash(other), script_policy_hash(lf));
  }
}

TEST(PageAssetGenerator, BuildsTableFromTheFixtureFolder) {
  std::vector<AssetSourceFile> files;
  for (const char* name :
       {"styles.css", "extra/data.json", "index.html", "main.js", "boot-policy.js"}) {
    files.push_back({std::string("/") + name, testing::fixture_file(name)});
  }
  auto table = generate_asset_table(files);
  ASSERT_TRUE(table.ok()) << table.error();

  ASSERT_EQ(table->assets.size(), 5u);
  for (const GeneratedAsset& asset : table->assets) {
    SCOPED_TRACE(asset.key);
    // One complete stream with a 22-bit window: the first four bits of the header say so.
    ASSERT_FALSE(asset.stream.empty());
    // In the Brotli stream header, low nibble 0x0B is binary 1011: the first bit set, then 101 =
    // 5, which gives a window of 17 + 5 = 22 bits.
    EXPECT_EQ(asset.stream.front() & 0x0F, 0x0B);
    // A 64 KiB output buffer, enough for the fixture files; a larger file would not fit and would
    // fail the decompress check.
    std::vector<std::uint8_t> out(1 << 16);
    std::size_t size = out.size();
    ASSERT_EQ(BrotliDecoderDecompress(asset.stream.size(), asset.stream.data(), &size, out.data()),
              BROTLI_DECODER_RESULT_SUCCESS);
    out.resize(size);
    EXPECT_EQ(out, testing::fixture_file(asset.key.substr(1)));
  }

  ASSERT_EQ(table->global_hashes.size(), 2u);
  const auto text = [](const char* name) {
    const auto bytes = testing::fixture_file(name);
    return std::string(bytes.begin(), bytes.end());
  };
  // The global hashes are boot-policy.js first, then main.js, whatever order the files were given
  // in.
  EXPECT_EQ(table->global_hashes[0].source, script_policy_hash(text("boot-policy.js")));
  EXPECT_EQ(table->global_hashes[1].source, script_policy_hash(text("main.js")));

  // index.html gets a page entry even though it adds no hashes of its own.
  ASSERT_EQ(table->page_hashes.size(), 1u);
  EXPECT_EQ(table->page_hashes[0].first, "/index.html");
  EXPECT_TRUE(table->page_hashes[0].second.empty());
}

TEST(PageAssetGenerator, HashesFurtherScriptsAfterTheTwoInByteOrder) {
  auto table = generate_asset_table({{"/z.js", bytes_of("z")},
                                     {"/main.js", bytes_of("m")},
                                     {"/a.js", bytes_of("a")},
                                     {"/boot-policy.js", bytes_of("b")},
                                     {"/styles.css", bytes_of("s")}});
  ASSERT_TRUE(table.ok());
  std::vector<std::string> sources;
  for (const auto& hash : table->global_hashes) sources.push_back(hash.source);
  // After the two fixed scripts, the others follow in byte order ("/a.js" before "/z.js"); the
  // style sheet is never hashed.
  EXPECT_EQ(sources, (std::vector<std::string>{script_policy_hash("b"), script_policy_hash("m"),
                                               script_policy_hash("a"), script_policy_hash("z")}));
}

TEST(PageAssetGenerator, RejectsBadKeys) {
  // A repeated key is an error, not a replacement, and the message names the key.
  auto twice = generate_asset_table({{"/main.js", bytes_of("1")}, {"/main.js", bytes_of("2")}});
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error(), "asset key given twice: /main.js");
  auto relative = generate_asset_table({{"main.js", bytes_of("1")}});
  ASSERT_FALSE(relative.ok());
  EXPECT_EQ(relative.error(), "asset key must start with \"/\": main.js");
}

TEST(PageAssetGenerator, WrittenSourceNamesEveryAssetAndHash) {
  auto table =
      generate_asset_table({{"/index.html", bytes_of("<p>")}, {"/main.js", bytes_of("1")}});
  ASSERT_TRUE(table.ok());
  const std::string source =
      asset_table_source(*table, "tessora::x", "assets_of_x", "x/assets.hpp");
  EXPECT_NE(source.find("#include \"x/assets.hpp\""), std::string::npos);
  // The function is written with a fully qualified return type, so it compiles in whatever
  // namespace is named.
  EXPECT_NE(source.find("::tessora::PageAssetTable assets_of_x()"), std::string::npos);
  EXPECT_NE(source.find(table->global_hashes[0].source), std::string::npos);
  // Keys are escaped so that any file name gives a valid literal.
  auto odd = generate_asset_table({{"/a\"b\\c\n.js", bytes_of("1")}});
  ASSERT_TRUE(odd.ok());
  // Escapes are three-digit octal: the quote becomes \042, the backslash \134 and the newline
  // \012.
  EXPECT_NE(asset_table_source(*odd, "n", "f", "h.hpp").find("\"/a\\042b\\134c\\012.js\""),
            std::string::npos);
}

}  // namespace
}  // namespace tessora::tools
