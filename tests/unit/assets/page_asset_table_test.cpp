/*
 * Checks the page asset table against the fixture table and against tables built from generated
 * data. It covers exact-key lookups that return decompressed bytes, a listing of the
 * still-compressed Brotli streams in their stored order, and the policy hashes reported for each
 * page. Generated tables are wrapped in GeneratedTableView, and every lookup goes through its
 * table(). A damaged stream must give an empty result, and a large asset must decode to the same
 * bytes on repeated calls.
 */
#include "assets/page_asset_table.hpp"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <random>

#include "fixture_files.hpp"
#include "generated_table_view.hpp"
#include "page_asset_generator.hpp"
#include "tessora/fixture_page_assets.hpp"

namespace tessora {
namespace {

using testing::bytes_of;
using testing::fixture_file;
using testing::GeneratedTableView;

TEST(PageAssetTable, FindsEveryFixtureFileByItsExactKey) {
  const PageAssetTable table = fixtures::fixture_page_assets();
  for (const char* name :
       {"index.html", "main.js", "boot-policy.js", "styles.css", "extra/data.json"}) {
    SCOPED_TRACE(name);
    // Stored keys carry a leading slash that the fixture file names lack, so each lookup adds one,
    // and the decoded bytes must equal the raw fixture file.
    const auto bytes = table.find_asset(std::string("/") + name);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, fixture_file(name));
  }
}

TEST(PageAssetTable, KeysMatchOnlyByteForByte) {
  const PageAssetTable table = fixtures::fixture_page_assets();
  // Each key differs from a stored one only by a missing or doubled slash, letter case, a trailing
  // space or a cut-off suffix, and a bare slash or folder name is no key either, so every lookup
  // must come back empty.
  for (const char* key :
       {"main.js", "/MAIN.JS", "/main.js ", "//main.js", "/main", "/", "", "/extra"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(table.find_asset(key).has_value());
  }
}

TEST(PageAssetTable, ListsStoredStreamsInStoredOrder) {
  const PageAssetTable table = fixtures::fixture_page_assets();
  const auto listed = table.list_assets();
  std::vector<std::string_view> keys;
  for (const auto& [key, stream] : listed) {
    keys.push_back(key);
    // The listed bytes are the compressed stream itself, which an independent decoder accepts.
    std::vector<std::uint8_t> out(1 << 16);
    // out_size goes in as the buffer's capacity (1 << 16 = 65,536 bytes) and comes back as the
    // decoded length, which the resize below keeps.
    std::size_t out_size = out.size();
    ASSERT_EQ(BrotliDecoderDecompress(stream.size(), stream.data(), &out_size, out.data()),
              BROTLI_DECODER_RESULT_SUCCESS);
    out.resize(out_size);
    // key.substr(1) drops the leading slash, so "/extra/data.json" becomes the fixture name
    // "extra/data.json".
    EXPECT_EQ(out, fixture_file(std::string(key.substr(1))));
  }
  // The expected order is not alphabetical (main.js before index.html), so the listing must keep
  // the table's own order rather than sort it.
  EXPECT_EQ(keys, (std::vector<std::string_view>{"/main.js", "/index.html", "/boot-policy.js",
                                                 "/styles.css", "/extra/data.json"}));
}

TEST(PageAssetTable, GlobalHashesAreTheTwoScriptsBootPolicyFirst) {
  const PageAssetTable table = fixtures::fixture_page_assets();
  const auto as_text = [](const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string boot = tools::script_policy_hash(as_text(fixture_file("boot-policy.js")));
  const std::string main = tools::script_policy_hash(as_text(fixture_file("main.js")));
  // The two hashes must differ, or the index checks below could not tell boot-policy.js from
  // main.js.
  ASSERT_NE(boot, main);
  // A page, a script, a stylesheet and a key absent from the table all get the same two global
  // script hashes, with boot policy first.
  for (const char* key : {"/index.html", "/main.js", "/styles.css", "/no-such-page.html"}) {
    SCOPED_TRACE(key);
    const auto hashes = table.policy_hashes_for(key);
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_EQ(hashes[0].kind, PolicyHashKind::script);
    EXPECT_EQ(hashes[0].source, boot);
    EXPECT_EQ(hashes[1].kind, PolicyHashKind::script);
    EXPECT_EQ(hashes[1].source, main);
  }
}

TEST(PageAssetTable, PageHashesFollowTheGlobalOnesForThatPageOnly) {
  auto generated = tools::generate_asset_table({{"/index.html", bytes_of("<p>")},
                                                {"/other.html", bytes_of("<p>")},
                                                {"/main.js", bytes_of("1")}});
  ASSERT_TRUE(generated.ok());
  // Page hashes are set only for /other.html, after generation, so the table carries them
  // alongside the global hash of main.js.
  generated->page_hashes = {
      {"/other.html",
       {{PolicyHashKind::script, "'sha256-inline'"}, {PolicyHashKind::style, "'sha256-style'"}}}};
  GeneratedTableView view(std::move(generated).value());
  const PageAssetTable table = view.table();

  const auto other = table.policy_hashes_for("/other.html");
  // Three entries: the one global script hash, computed from main.js's content "1", then the
  // page's own two in their given order, script before style.
  ASSERT_EQ(other.size(), 3u);
  EXPECT_EQ(other[0].source, tools::script_policy_hash("1"));
  EXPECT_EQ(other[1].source, "'sha256-inline'");
  EXPECT_EQ(other[2].kind, PolicyHashKind::style);
  // /index.html has no page hashes of its own, so it gets only the global one.
  EXPECT_EQ(table.policy_hashes_for("/index.html").size(), 1u);
}

TEST(PageAssetTable, DamagedOrTruncatedStreamGivesNothing) {
  const std::string text(20000, 'x');
  // The tail after 20,000 'x' bytes makes the intact output distinct from a bare run, so the final
  // check shows the whole output came through.
  auto good = tools::brotli_compress(bytes_of(text + "tail"));
  ASSERT_TRUE(good.ok());
  const std::vector<std::uint8_t> stream = *good;

  struct Case {
    const char* name;
    std::vector<std::uint8_t> stream;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  // Dropping the last byte, or cutting at half the size, leaves a stream that ends before its end
  // mark.
  cases.push_back({"last byte cut", {stream.begin(), stream.end() - 1}});
  cases.push_back(
      {"cut in half", {stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2)}});
  cases.push_back({"not a stream", bytes_of("this is plain text, not brotli")});
  // One zero byte past the stream's end must still reject the whole asset rather than return the
  // part that decoded.
  auto trailing = stream;
  trailing.push_back(0);
  cases.push_back({"bytes after the end", trailing});
  auto reserved_bit = stream;
  reserved_bit.front() = 0x11;  // window code that no valid stream uses
  cases.push_back({"invalid window bits", reserved_bit});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is built directly, without the generator, so the stream under test is stored
    // exactly as given.
    tools::GeneratedAssetTable generated;
    generated.assets.push_back({"/page.html", c.stream});
    GeneratedTableView view(std::move(generated));
    EXPECT_FALSE(view.table().find_asset("/page.html").has_value());
  }

  // The unaltered stream in the same kind of table decodes fully, showing that each failure above
  // came from its damage alone.
  tools::GeneratedAssetTable intact;
  intact.assets.push_back({"/page.html", stream});
  GeneratedTableView view(std::move(intact));
  EXPECT_EQ(view.table().find_asset("/page.html"), bytes_of(text + "tail"));
}

TEST(PageAssetTable, DecodesAssetsLargerThanOneChunkOnEveryCall) {
  // Poorly compressible text, so both the stream and its output span many 4,096-byte chunks.
  std::mt19937 random(7);
  std::string text;
  // The fixed seed 7 makes the 200,000 letters identical on every run, so a failure can be
  // reproduced.
  for (int i = 0; i < 200000; ++i) text.push_back(static_cast<char>('a' + random() % 26));
  auto generated = tools::generate_asset_table({{"/big.js", bytes_of(text)}});
  ASSERT_TRUE(generated.ok());
  // Requiring more than 3 × 4,096 = 12,288 compressed bytes ensures the stream crosses several
  // chunk boundaries, not just one.
  ASSERT_GT(generated->assets.front().stream.size(), 3u * 4096u);
  GeneratedTableView view(std::move(generated).value());
  // Both lookups must return the whole text, so nothing left over from the first decode can change
  // the second.
  for (int call = 0; call < 2; ++call)
    EXPECT_EQ(view.table().find_asset("/big.js"), bytes_of(text));
}

}  // namespace
}  // namespace tessora
