/*
 * StoreHoldings keeps one size record per store file and answers whether a change to one store
 * keeps all stores together within a byte bound. The cases show how a store is counted: by the
 * larger of its file size and its waiting text, rounded up to whole 4 KiB blocks. A change is
 * allowed when it fits the bound, or when it makes that store no larger. record replaces a store's
 * earlier size, and total sums the counted sizes.
 */
#include "plugins/store_holdings.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tessora {
namespace {

constexpr std::uint64_t KiB = 1024;

// A folder's stores as they are, and one change to one of them against a bound of 64 KiB.
struct Case {
  const char* what;
  std::vector<std::pair<const char*, StoreSize>> stores;
  const char* file;
  // The pair holds the file's size on disk and the size of the text waiting for save, as the case
  // descriptions name them.
  StoreSize after;
  bool fits;
};

// Tracing the third case: 60 KiB + 1 rounds up to 64 KiB, and b's single byte counts as 4 KiB.
// That makes 68 KiB, past the 64 KiB bound.
const Case kCases[] = {
    {"an empty folder takes a store of the whole bound", {}, "a", {64 * KiB, 0}, true},
    {"but not a byte more", {}, "a", {64 * KiB + 1, 0}, false},
    {"every store counts whole blocks", {{"a", {60 * KiB + 1, 0}}}, "b", {1, 0}, false},
    {"a store that grows counts what it adds", {{"a", {32 * KiB, 0}}}, "a", {64 * KiB, 0}, true},
    {"changes waiting for save count", {{"a", {8 * KiB, 40 * KiB}}}, "b", {28 * KiB, 0}, false},
    {"a store counts the larger of its file and its waiting text",
     {{"a", {40 * KiB, 8 * KiB}}},
     "b",
     {24 * KiB, 0},
     true},
    {"waiting text past the file grows the store",
     {{"a", {40 * KiB, 0}}},
     "a",
     {40 * KiB, 68 * KiB},
     false},
    {"a folder past the bound takes no new store", {{"a", {100 * KiB, 0}}}, "b", {1, 0}, false},
    {"nor a store that grows",
     {{"a", {100 * KiB, 0}}, {"b", {4 * KiB, 0}}},
     "b",
     {5 * KiB, 0},
     false},
    {"but keeps changes that make a store no larger",
     {{"a", {100 * KiB, 0}}, {"b", {4 * KiB, 0}}},
     "a",
     {90 * KiB, 0},
     true},
    {"and the emptying of a store", {{"a", {100 * KiB, 0}}}, "a", {2, 0}, true},
};

TEST(StoreHoldings, KeepTheStoresTogetherWithinTheBound) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new StoreHoldings for every case keeps one case's records from counting against the next.
    StoreHoldings holdings(64 * KiB);
    for (const auto& [file, size] : c.stores) holdings.record(file, size);
    EXPECT_EQ(holdings.fits(c.file, c.after), c.fits);
  }
}

TEST(StoreHoldings, FollowEachStoreAsItChanges) {
  StoreHoldings holdings(64 * KiB);
  holdings.record("a", {10 * KiB, 0});
  holdings.record("b", {1, 0});
  // 10 KiB rounds up to 12 KiB of blocks, and b's 1 byte counts 4 KiB, giving 16 KiB.
  EXPECT_EQ(holdings.total(), 16 * KiB);
  holdings.record("a", {10 * KiB, 20 * KiB});
  // The larger of 10 and 20 KiB counts, so a holds 20 KiB and the total is 24 KiB.
  EXPECT_EQ(holdings.total(), 24 * KiB);
  holdings.record("a", {0, 0});  // the file is gone and nothing waits
  // Recording a again replaces its size rather than adding to it, so only b's 4 KiB remains.
  EXPECT_EQ(holdings.total(), 4 * KiB);
  EXPECT_EQ(holdings.of("a").on_disk, 0u);
  EXPECT_EQ(holdings.of("b").on_disk, 1u);
}

TEST(StoreHoldings, RefusalNamesTheStoreAndTheBound) {
  // The message always states 64 MiB and takes only the store's name, whatever bound a
  // StoreHoldings was built with.
  EXPECT_EQ(stores_together_too_large("sub/a.json"),
            "cannot write store \"sub/a.json\": the stores together would hold more than 64 MiB; "
            "the change is not kept");
}

}  // namespace
}  // namespace tessora
