/*
 * Checks that copies of the map behave as separate values although they share their shards until
 * one side writes. The first test edits one copy and reads the other; the second counts which
 * shards a released map hands on.
 */
#include <gtest/gtest.h>

#include <set>

#include "library/library_sync_map.h"

namespace vennic {
namespace {

TEST(LibrarySyncMap, CopiesKeepTheirOwnEntries) {
  LibrarySyncMap<int> map;
  for (int i = 0; i < 2000; ++i) map.insert_or_assign("key" + std::to_string(i), i);
  const LibrarySyncMap<int> copy = map;

  map.insert_or_assign("key7", 70);
  map.erase("key8");
  EXPECT_FALSE(map.erase("missing"));
  map.insert_or_assign("new", 1);
  *map.findMutable("key9") = 90;
  // Removes key5, key15 and so on up to key1995, 200 keys, none of them touched above. With key8
  // gone and "new" added, 1800 remain.
  for (int i = 5; i < 2000; i += 10) map.erase("key" + std::to_string(i));

  EXPECT_EQ(copy.size(), 2000u);
  EXPECT_EQ(copy.at("key7"), 7);
  EXPECT_EQ(copy.at("key8"), 8);
  EXPECT_EQ(copy.at("key9"), 9);
  EXPECT_FALSE(copy.contains("new"));
  EXPECT_EQ(map.at("key7"), 70);
  EXPECT_FALSE(map.contains("key8"));
  EXPECT_FALSE(map.contains("key15"));
  EXPECT_EQ(map.size(), 2000u - 1 - 200 + 1);
  EXPECT_FALSE(map == copy);

  // The set drops repeats, so a smaller count would mean that the walk missed a key.
  std::set<std::string> seen;
  for (const auto& [key, value] : map) seen.insert(key);
  EXPECT_EQ(seen.size(), map.size());

  LibrarySyncMap<int> empty;
  EXPECT_EQ(empty.begin(), empty.end());
  EXPECT_EQ(LibrarySyncMap<int>(copy), copy);
}

// Parts another copy still shares stay on this thread; only parts nobody else holds may be freed
// elsewhere.
TEST(LibrarySyncMap, ReleaseHandsOnOnlyWhatNoCopyShares) {
  LibrarySyncMap<int> map;
  for (int i = 0; i < 2000; ++i) map.insert_or_assign("key" + std::to_string(i), i);
  const LibrarySyncMap<int> copy = map;
  map.insert_or_assign("key7", 70);  // one shard of its own now

  std::vector<std::shared_ptr<const void>> out;
  map.releaseInto(out);
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.begin(), map.end());
  EXPECT_EQ(copy.size(), 2000u);
  EXPECT_EQ(copy.at("key7"), 7);

  LibrarySyncMap<int> alone = copy;
  LibrarySyncMap<int>(copy).releaseInto(out);  // a temporary's shards are all still shared
  EXPECT_EQ(out.size(), 1u);
  // This write gives alone one shard that copy does not share, so its release adds one to the
  // list, which keeps its earlier item.
  alone.insert_or_assign("fresh", 1);
  alone.releaseInto(out);
  EXPECT_EQ(out.size(), 2u);
}

}  // namespace
}  // namespace vennic
