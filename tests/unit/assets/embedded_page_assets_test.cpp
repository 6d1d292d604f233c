// The program's own table, built from whichever wrapper page files the tree holds.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture_files.hpp"
#include "page_asset_generator.hpp"
#include "tessora/page_assets.hpp"

namespace tessora {
namespace {

TEST(EmbeddedPageAssets, HoldsTheConfiguredCopiesOfThePageFiles) {
  const std::filesystem::path web = std::filesystem::path(TESSORA_BINARY_DIR) / "web" / "src";
  const PageAssetTable table = embedded_page_assets();
  std::vector<std::string_view> expected_keys;
  for (const char* name : {"main.js", "index.html", "boot-policy.js", "styles.css"}) {
    SCOPED_TRACE(name);
    const std::string key = std::string("/") + name;
    if (!std::filesystem::exists(web / name)) {
      EXPECT_FALSE(table.find_asset(key).has_value());
      continue;
    }
    expected_keys.push_back(name);
    const auto bytes = table.find_asset(key);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, testing::read_file(web / name));
  }
  const auto listed = table.list_assets();
  ASSERT_EQ(listed.size(), expected_keys.size());
  for (std::size_t i = 0; i < listed.size(); ++i)
    EXPECT_EQ(listed[i].first.substr(1), expected_keys[i]);

  std::size_t scripts = 0;
  for (const char* name : {"boot-policy.js", "main.js"}) {
    if (!std::filesystem::exists(web / name)) continue;
    const auto bytes = testing::read_file(web / name);
    const auto hashes = table.policy_hashes_for("/index.html");
    ASSERT_GT(hashes.size(), scripts);
    EXPECT_EQ(hashes[scripts].source,
              tools::script_policy_hash(std::string(bytes.begin(), bytes.end())));
    ++scripts;
  }
  EXPECT_EQ(table.policy_hashes_for("/index.html").size(), scripts);
}

// The scripts and the style sheet are stored with CR LF, the page with LF; a checkout or the
// build's configured copy that changed them would change what the program serves.
TEST(EmbeddedPageAssets, KeepTheLineEndingsOfEachFile) {
  const PageAssetTable table = embedded_page_assets();
  const std::pair<const char*, bool> files[] = {
      {"/main.js", true}, {"/index.html", false}, {"/boot-policy.js", true}, {"/styles.css", true}};
  for (const auto& [key, crlf] : files) {
    SCOPED_TRACE(key);
    const auto bytes = table.find_asset(key);
    if (!bytes) continue;
    std::size_t lines = 0;
    std::size_t with_cr = 0;
    for (std::size_t i = 0; i < bytes->size(); ++i) {
      if ((*bytes)[i] != '\n') continue;
      ++lines;
      if (i > 0 && (*bytes)[i - 1] == '\r') ++with_cr;
    }
    ASSERT_GT(lines, 10u);
    EXPECT_EQ(with_cr, crlf ? lines : 0u);
  }
}

}  // namespace
}  // namespace tessora
