#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace vennic {

// Positions in a list by a 64-bit hash of some text of the item there, in one open-addressing
// table (a library of ten thousand articles must cost no ten thousand allocations per merge).
// Different texts may share a hash: callers test each position, earliest first.
class PositionIndex {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Room for about `expected` hashes before the table grows.
  explicit PositionIndex(std::size_t expected);

  // The earliest position under `hash` that `matches` accepts.
  template <typename Match>
  std::optional<std::size_t> first(std::size_t hash, const Match& matches) const {
    const Bucket* bucket = lookup(hash);
    if (!bucket || bucket->head == kNone) return std::nullopt;
    if (matches(bucket->head)) return bucket->head;
    for (std::size_t position : bucket->rest) {
      if (matches(position)) return position;
    }
    return std::nullopt;
  }

  void add(std::size_t hash, std::size_t position);
  void remove(std::size_t hash, std::size_t position);

 private:
  // The positions of one hash.
  struct Bucket {
    bool used = false;
    std::size_t hash = 0;
    std::size_t head = kNone;
    std::vector<std::size_t> rest;  // after head, in order; nearly always empty
  };

  const Bucket* lookup(std::size_t hash) const;
  Bucket& place(std::size_t hash);
  void grow();

  std::vector<Bucket> buckets_;
  std::size_t used_ = 0;
};

}  // namespace vennic
