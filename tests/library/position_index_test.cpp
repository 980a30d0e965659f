#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "library/position_index.h"

namespace vennic {
namespace {

// Any position accepted: the earliest one under the hash.
std::optional<std::size_t> earliest(const PositionIndex& index, std::size_t hash) {
  return index.first(hash, [](std::size_t) { return true; });
}

TEST(PositionIndex, EarliestAcceptedPositionFirstAndRemovalsPromoteTheNext) {
  PositionIndex index(4);
  index.add(7, 30);
  index.add(7, 10);  // earlier than the head: becomes it
  index.add(7, 20);
  EXPECT_EQ(earliest(index, 7), 10u);
  EXPECT_EQ(index.first(7, [](std::size_t p) { return p > 15; }), 20u);
  EXPECT_EQ(index.first(7, [](std::size_t p) { return p == 99; }), std::nullopt);
  EXPECT_EQ(earliest(index, 8), std::nullopt);

  index.remove(7, 10);
  EXPECT_EQ(earliest(index, 7), 20u);
  index.remove(7, 30);
  index.remove(7, 20);
  EXPECT_EQ(earliest(index, 7), std::nullopt);
  index.remove(7, 20);  // already gone
  index.remove(9, 1);   // never there
  index.add(7, 5);      // the emptied hash takes positions again
  EXPECT_EQ(earliest(index, 7), 5u);
}

// Hashes that share their low bits probe into each other's buckets, and an emptied bucket must
// not cut the ones placed after it off; growing must keep every position. Checked against a plain
// map, over hashes few enough to collide often.
TEST(PositionIndex, AgreesWithAPlainMapThroughCollisionsEmptiedBucketsAndGrowth) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  PositionIndex index(1);
  std::map<std::size_t, std::set<std::size_t>> model;
  auto randomHash = [&] {
    // Multiples of 64 land in one bucket until the table has grown well past 64.
    return (random() % 2 == 0 ? 64 * (random() % 40) : random() % 200) + 1;
  };
  for (int step = 0; step < 20000; ++step) {
    const std::size_t hash = randomHash();
    // Few positions per hash, so that hashes empty and fill again all along.
    const std::size_t position = random() % 4;
    if (random() % 2 == 0) {
      index.remove(hash, position);
      model[hash].erase(position);
    } else if (!model[hash].contains(position)) {
      index.add(hash, position);
      model[hash].insert(position);
    }
    const std::size_t probe = randomHash();
    const std::set<std::size_t>& expected = model[probe];
    const auto found = earliest(index, probe);
    if (expected.empty()) {
      ASSERT_EQ(found, std::nullopt) << "step " << step << " hash " << probe;
    } else {
      ASSERT_EQ(found, *expected.begin()) << "step " << step << " hash " << probe;
      const std::size_t last = *expected.rbegin();
      ASSERT_EQ(index.first(probe, [&](std::size_t p) { return p == last; }), last);
    }
  }
}

}  // namespace
}  // namespace vennic
