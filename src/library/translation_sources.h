#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/article.h"
#include "library/cached_content.h"
#include "library/library_sync_map.h"

namespace vennic {

// What in the library can still need a cached translation, so that pruning the cache costs time in
// proportion to the cache and to what changed, not to the library: every title of the stored
// articles with the number of articles that carry it, the cache keys those titles are translated
// under, the article ids, and the keys of the text blocks of the extracted contents whose article
// is there. It also gathers the keys that may have stopped being needed since they were last taken
// (a title no article carries any more, a block of a content that went).
//
// The titles and ids describe one version of the article list. The store keeps them in step with
// the edits that prune or come just before one (flags, merges, deletions); after any other change
// they no longer describe the list and are built afresh. Cache keys are digests and cannot be read
// backwards, so a title's keys are worked out when they are first asked for, and kept while the
// title stays.
class TranslationSources {
 public:
  // The cache keys under which a title, or a content's blocks, are translated.
  using TitleKeys = std::function<std::vector<std::string>(const std::string& title)>;
  using BodyKeys = std::function<const std::vector<std::string>&(const std::shared_ptr<const CachedContent>&)>;
  using Contents = std::unordered_map<std::string, std::shared_ptr<const CachedContent>, TextHash, std::equal_to<>>;

  // Whether it holds the list of that version (and has not grown too far past it: titles that
  // left stay, keyed, until the next rebuild).
  bool describes(std::uint64_t version) const {
    return built_ && version_ == version && titles_.size() <= 2 * liveTitles_ + 1024;
  }
  // Builds the titles and ids afresh; what was gathered since the last take is dropped with them,
  // and the generation changes.
  void rebuild(const std::vector<Article>& articles, std::uint64_t version);
  // The same from the titles and ids alone, as a copy taken off the list gives them.
  struct Listed {
    std::string title;
    std::string id;
  };
  void rebuild(const std::vector<Listed>& articles, std::uint64_t version);
  std::uint64_t generation() const { return generation_; }

  // In step with an edit of the list described: its articles gone, added or changed (remove the
  // old one, add the new), then the list's version after the edit.
  void remove(const Article& article);
  void add(const Article& article);
  void advanceTo(std::uint64_t version) { version_ = version; }

  // Brings the body keys in step with `contents` (those whose article the titles' list holds).
  void updateBodies(const Contents& contents, const BodyKeys& keysOf);
  // The same, holding the contents it counts by taking them out of `contents`.
  void updateBodies(Contents&& contents, const BodyKeys& keysOf);

  // Whether a title of the library is translated under `key`: true or false once every title's
  // keys are known, none before (see knowAllKeys).
  std::optional<bool> titleUses(std::string_view key) const;
  bool bodyUses(std::string_view key) const { return bodies_.contains(key); }
  // Works out the keys of the titles that have none yet.
  void knowAllKeys(const TitleKeys& keysOf);

  // The keys that may have stopped being needed since the last call (or the last drop).
  std::vector<std::string> takeLeftKeys(const TitleKeys& keysOf);
  void dropLeftKeys();

 private:
  struct Title {
    int articles = 0;
    bool keyed = false;
    std::vector<std::string> keys;
  };
  using Titles = std::unordered_map<std::string, Title, TextHash, std::equal_to<>>;
  void keyTitle(Titles::value_type& title, const TitleKeys& keysOf);
  template <typename List>
  void rebuildFrom(const List& articles, std::uint64_t version);
  template <typename Map>
  void updateBodiesFrom(Map& contents, const BodyKeys& keysOf);
  void add(const std::string& title, const std::string& id);

  bool built_ = false;
  std::uint64_t version_ = 0;
  std::uint64_t generation_ = 0;
  Titles titles_;
  std::size_t liveTitles_ = 0;  // titles carried by at least one article
  // Key to the title that gives it; points into `titles_`, whose nodes stay put.
  std::unordered_map<std::string_view, const Title*, TextHash, std::equal_to<>> byKey_;
  std::vector<Titles::value_type*> unkeyed_;  // titles not keyed yet
  std::vector<Titles::value_type*> leftTitles_;  // titles that lost their last article
  std::unordered_map<std::string, int, TextHash, std::equal_to<>> ids_;

  // The contents counted (held, so that an address is never another content's) and how many of
  // them give each block key.
  struct Counted {
    std::shared_ptr<const CachedContent> content;
    std::uint64_t round = 0;  // of the last updateBodies that found it
  };
  std::unordered_map<const CachedContent*, Counted> counted_;
  std::uint64_t bodyRound_ = 0;
  std::unordered_map<std::string, int, TextHash, std::equal_to<>> bodies_;
  std::vector<std::string> leftBodies_;
};

}  // namespace vennic
