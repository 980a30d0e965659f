#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/text_hash.h"

namespace vennic {

// A map from text keys that is cheap to copy however large it is: its entries live in shards that
// copies share, and a change copies only the shard it touches while another copy still holds it.
// The sync bookkeeping holds one entry per synced fact (tens of thousands in a large library), and
// every save hands a copy to the file writer while the next edit changes a few entries.
//
// Copies may be read on other threads while the original is changed on its own thread; one copy
// must not be changed on two threads at once. Iteration order is unspecified.
template <typename V>
class LibrarySyncMap {
  using Shard = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;
  static constexpr std::size_t kShardCount = 256;

 public:
  using key_type = std::string;
  using mapped_type = V;
  using value_type = typename Shard::value_type;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = typename Shard::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return *it_; }
    pointer operator->() const { return &*it_; }
    const_iterator& operator++() {
      ++it_;
      settle();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.shard_ == b.shard_ && (a.shard_ == kShardCount || a.it_ == b.it_);
    }

   private:
    friend class LibrarySyncMap;
    const_iterator(const LibrarySyncMap* map, std::size_t shard, typename Shard::const_iterator it)
        : map_(map), shard_(shard), it_(it) {}
    // Moves past the end of empty shards to the next entry, or to the end.
    void settle() {
      while (shard_ < kShardCount && (!map_->shards_[shard_] || it_ == map_->shards_[shard_]->end())) {
        if (++shard_ == kShardCount) return;
        if (map_->shards_[shard_]) it_ = map_->shards_[shard_]->begin();
      }
    }
    const LibrarySyncMap* map_ = nullptr;
    std::size_t shard_ = kShardCount;
    typename Shard::const_iterator it_{};
  };
  using iterator = const_iterator;

  LibrarySyncMap() = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  const_iterator begin() const {
    for (std::size_t i = 0; i < kShardCount; ++i) {
      if (shards_[i] && !shards_[i]->empty()) return const_iterator(this, i, shards_[i]->begin());
    }
    return end();
  }
  const_iterator end() const { return const_iterator(this, kShardCount, {}); }

  const_iterator find(std::string_view key) const {
    const std::size_t index = shardOf(key);
    const Shard* shard = shards_[index].get();
    if (!shard) return end();
    auto it = shard->find(key);
    if (it == shard->end()) return end();
    return const_iterator(this, index, it);
  }
  bool contains(std::string_view key) const { return find(key) != end(); }
  // Like the standard maps: throws std::out_of_range for a missing key (tests and checked callers).
  const V& at(std::string_view key) const {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("LibrarySyncMap::at");
    return it->second;
  }

  // The value under `key` to change in place, or null.
  V* findMutable(std::string_view key) {
    const std::size_t index = shardOf(key);
    if (!shards_[index] || !shards_[index]->contains(key)) return nullptr;
    return &writable(index).find(key)->second;
  }
  // Returns true when the key was new.
  bool insert_or_assign(std::string key, V value) {
    const std::size_t index = shardOf(key);
    const bool inserted = writable(index).insert_or_assign(std::move(key), std::move(value)).second;
    size_ += inserted ? 1 : 0;
    return inserted;
  }
  // Stores `value` unless the key is present; gives the stored value and whether it was new.
  std::pair<V*, bool> try_emplace(std::string key, V value) {
    const std::size_t index = shardOf(key);
    if (shards_[index]) {
      auto it = shards_[index]->find(key);
      if (it != shards_[index]->end()) return {findMutable(key), false};
    }
    auto [it, inserted] = writable(index).try_emplace(std::move(key), std::move(value));
    size_ += 1;
    return {&it->second, inserted};
  }
  bool erase(std::string_view key) {
    const std::size_t index = shardOf(key);
    if (!shards_[index] || !shards_[index]->contains(key)) return false;
    Shard& shard = writable(index);
    shard.erase(shard.find(key));
    size_ -= 1;
    return true;
  }

  // Empties the map. The parts that no other copy shares go to `out`, to be freed on any thread;
  // the holds on parts still shared are let go of here, on the thread where the copies decide by
  // that count whether a part may be changed in place. For a large map whose freeing would hold up
  // that thread.
  void releaseInto(std::vector<std::shared_ptr<const void>>& out) {
    for (std::shared_ptr<Shard>& shard : shards_) {
      if (shard && shard.use_count() == 1) out.push_back(std::move(shard));
      shard.reset();
    }
    size_ = 0;
  }

  friend bool operator==(const LibrarySyncMap& a, const LibrarySyncMap& b) {
    if (a.size_ != b.size_) return false;
    // A key lies in the same shard of both, so shards compare one by one, and a shard that two
    // copies still share is equal without a look.
    for (std::size_t i = 0; i < kShardCount; ++i) {
      const Shard* x = a.shards_[i].get();
      const Shard* y = b.shards_[i].get();
      if (x == y) continue;
      const std::size_t xs = x ? x->size() : 0;
      if (xs != (y ? y->size() : 0)) return false;
      if (xs == 0) continue;
      for (const auto& [key, value] : *x) {
        auto it = y->find(key);
        if (it == y->end() || !(it->second == value)) return false;
      }
    }
    return true;
  }

 private:
  static std::size_t shardOf(std::string_view key) {
    // The shard maps hash the same way; take high bits here so that both do not use the same ones.
    const std::size_t hash = TextHash{}(key);
    return (hash >> (sizeof(std::size_t) * 8 - 8)) % kShardCount;
  }
  Shard& writable(std::size_t index) {
    std::shared_ptr<Shard>& shard = shards_[index];
    if (!shard) {
      shard = std::make_shared<Shard>();
    } else if (shard.use_count() > 1) {
      shard = std::make_shared<Shard>(*shard);
    } else {
      // Pairs with the release of another thread's last hold, so its reads end before our writes.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *shard;
  }

  std::array<std::shared_ptr<Shard>, kShardCount> shards_{};
  std::size_t size_ = 0;
};

}  // namespace vennic
