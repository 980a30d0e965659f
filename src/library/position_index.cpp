/*
 * Finds list positions by hash, using linear probing in a table whose size is a power of two, so
 * that `& mask` wraps the index. add() grows the table before it places a hash, which keeps at
 * least half the buckets unused; every probe relies on that to end. remove() may empty a bucket
 * but leaves it marked used, so probe chains running through it stay whole.
 */
#include "library/position_index.h"

#include <algorithm>
#include <utility>

namespace vennic {

PositionIndex::PositionIndex(std::size_t expected) {
  // For `expected` = 10 the loop goes 16, 32, 64 and stops, as 64 >= 36; the 33rd distinct hash is
  // the first to grow that table.
  std::size_t capacity = 16;
  while (capacity < 2 * expected + 16) capacity *= 2;
  buckets_.resize(capacity);
}

void PositionIndex::add(std::size_t hash, std::size_t position) {
  if (2 * (used_ + 1) > buckets_.size()) grow();
  Bucket& bucket = place(hash);
  if (bucket.head == kNone) {
    bucket.head = position;
  } else {
    // The head stays the smallest position: adding 3 to a bucket with head 5 makes 3 the head and
    // puts 5 in `rest`.
    if (position < bucket.head) std::swap(position, bucket.head);
    bucket.rest.insert(std::lower_bound(bucket.rest.begin(), bucket.rest.end(), position), position);
  }
}

void PositionIndex::remove(std::size_t hash, std::size_t position) {
  Bucket* bucket = const_cast<Bucket*>(lookup(hash));
  if (!bucket) return;
  if (bucket->head == position) {
    if (bucket->rest.empty()) {
      bucket->head = kNone;  // the bucket stays, empty: probing never needs a tombstone
    } else {
      bucket->head = bucket->rest.front();
      bucket->rest.erase(bucket->rest.begin());
    }
  } else {
    std::erase(bucket->rest, position);
  }
}

const PositionIndex::Bucket* PositionIndex::lookup(std::size_t hash) const {
  const std::size_t mask = buckets_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Bucket& bucket = buckets_[i];
    if (!bucket.used) return nullptr;
    if (bucket.hash == hash) return &bucket;
  }
}

PositionIndex::Bucket& PositionIndex::place(std::size_t hash) {
  const std::size_t mask = buckets_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Bucket& bucket = buckets_[i];
    if (!bucket.used) {
      bucket.used = true;
      bucket.hash = hash;
      ++used_;
      return bucket;
    }
    if (bucket.hash == hash) return bucket;
  }
}

void PositionIndex::grow() {
  std::vector<Bucket> old(buckets_.size() * 2);
  old.swap(buckets_);
  // place() counts the moved buckets again, emptied ones included.
  used_ = 0;
  for (Bucket& bucket : old) {
    if (!bucket.used) continue;
    Bucket& moved = place(bucket.hash);
    moved.head = bucket.head;
    moved.rest = std::move(bucket.rest);
  }
}

}  // namespace vennic
