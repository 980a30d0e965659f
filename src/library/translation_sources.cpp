/*
 * Tracks which translation keys the library's titles and stored contents need, and which have
 * fallen out of use. rebuild(), add() and remove() count articles per title and per id;
 * updateBodies() uses those ids to decide which contents count. Title keys are worked out late, by
 * knowAllKeys() or takeLeftKeys(), and until then titleUses() may answer that it does not know.
 * `byKey_` and the title lists point into `titles_`, so a title without articles stays there until
 * the next rebuild.
 */
#include "library/translation_sources.h"

#include <type_traits>

namespace vennic {

void TranslationSources::rebuild(const std::vector<Article>& articles, std::uint64_t version) {
  rebuildFrom(articles, version);
}

void TranslationSources::rebuild(const std::vector<Listed>& articles, std::uint64_t version) {
  rebuildFrom(articles, version);
}

template <typename List>
void TranslationSources::rebuildFrom(const List& articles, std::uint64_t version) {
  // The keys of titles still in the library are kept: working them out is the costly part.
  Titles known = std::move(titles_);
  titles_ = Titles();
  // Its views and pointers lead into the old titles, which are destroyed with `known` at the end
  // of this function.
  byKey_.clear();
  unkeyed_.clear();
  leftTitles_.clear();
  ids_.clear();
  liveTitles_ = 0;
  titles_.reserve(articles.size());
  ids_.reserve(articles.size());
  for (const auto& article : articles) add(article.title, article.id);

  std::vector<Titles::value_type*> unkeyed;
  for (Titles::value_type* title : unkeyed_) {
    auto old = known.find(title->first);
    if (old == known.end() || !old->second.keyed) {
      unkeyed.push_back(title);
      continue;
    }
    Title& entry = title->second;
    entry.keyed = true;
    entry.keys = std::move(old->second.keys);
    // Comes after the move, because the views must point at strings that the new entry owns.
    for (const std::string& key : entry.keys) byKey_.insert_or_assign(std::string_view(key), &entry);
  }
  unkeyed_ = std::move(unkeyed);
  built_ = true;
  version_ = version;
  ++generation_;
}

void TranslationSources::add(const Article& article) { add(article.title, article.id); }

void TranslationSources::add(const std::string& title, const std::string& id) {
  auto [it, fresh] = titles_.try_emplace(title);
  // This also covers a title that had left and is back: its entry exists with 0 articles, so it
  // becomes live again without being fresh.
  if (it->second.articles++ == 0) ++liveTitles_;
  if (fresh) unkeyed_.push_back(&*it);
  ++ids_[id];
}

void TranslationSources::remove(const Article& article) {
  auto title = titles_.find(article.title);
  // A title that is not counted is ignored, so the count never drops below 0.
  if (title != titles_.end() && title->second.articles > 0 && --title->second.articles == 0) {
    --liveTitles_;
    leftTitles_.push_back(&*title);
  }
  auto id = ids_.find(article.id);
  if (id != ids_.end() && --id->second <= 0) ids_.erase(id);
}

void TranslationSources::updateBodies(const Contents& contents, const BodyKeys& keysOf) {
  updateBodiesFrom(contents, keysOf);
}

void TranslationSources::updateBodies(Contents&& contents, const BodyKeys& keysOf) {
  // A named rvalue reference is an lvalue, so Map becomes a non-const Contents and the holds are
  // moved out of it.
  updateBodiesFrom(contents, keysOf);
}

template <typename Map>
void TranslationSources::updateBodiesFrom(Map& contents, const BodyKeys& keysOf) {
  // Each content still there is marked with this round; the others are let go after.
  ++bodyRound_;
  for (auto& [id, content] : contents) {
    if (!ids_.contains(id)) continue;
    const CachedContent* address = content.get();
    auto [it, fresh] = counted_.try_emplace(address);
    it->second.round = bodyRound_;
    // A content stored under two ids is counted once.
    if (!fresh) continue;
    // New contents are counted before old ones are let go: a key found in both the old and the new
    // version of an article goes 1, 2, 1 and is not reported as left.
    for (const std::string& key : keysOf(content)) ++bodies_[key];
    // Either way `counted_` holds the content, so its address cannot be reused by another while it
    // serves as the key.
    if constexpr (std::is_const_v<Map>) {
      it->second.content = content;
    } else {
      it->second.content = std::move(content);
    }
  }
  for (auto it = counted_.begin(); it != counted_.end();) {
    if (it->second.round == bodyRound_) {
      ++it;
      continue;
    }
    // keysOf must give the same keys as when the content was counted, or some counts would never
    // return to 0.
    for (const std::string& key : keysOf(it->second.content)) {
      auto body = bodies_.find(key);
      if (body == bodies_.end() || --body->second > 0) continue;
      // Copied before the erase, which destroys the key.
      leftBodies_.push_back(body->first);
      bodies_.erase(body);
    }
    it = counted_.erase(it);
  }
}

std::optional<bool> TranslationSources::titleUses(std::string_view key) const {
  auto found = byKey_.find(key);
  if (found != byKey_.end()) return found->second->articles > 0;
  if (unkeyed_.empty()) return false;
  // A title not yet keyed might still give this key.
  return std::nullopt;
}

void TranslationSources::keyTitle(Titles::value_type& title, const TitleKeys& keysOf) {
  Title& entry = title.second;
  // takeLeftKeys() keys titles without taking them off `unkeyed_`, so knowAllKeys() can meet one
  // that is already done.
  if (entry.keyed) return;
  entry.keys = keysOf(title.first);
  entry.keyed = true;
  for (const std::string& key : entry.keys) byKey_.insert_or_assign(std::string_view(key), &entry);
}

void TranslationSources::knowAllKeys(const TitleKeys& keysOf) {
  for (Titles::value_type* title : unkeyed_) keyTitle(*title, keysOf);
  unkeyed_.clear();
}

// The result lists candidates: another title or a block may give the same key, which is not
// checked here.
std::vector<std::string> TranslationSources::takeLeftKeys(const TitleKeys& keysOf) {
  std::vector<std::string> keys = std::move(leftBodies_);
  leftBodies_.clear();
  for (Titles::value_type* title : leftTitles_) {
    // A title that left and came back (1, 0, 1 articles) is still in the list but in use again.
    if (title->second.articles > 0) continue;
    keyTitle(*title, keysOf);
    keys.insert(keys.end(), title->second.keys.begin(), title->second.keys.end());
  }
  leftTitles_.clear();
  return keys;
}

// Forgets the departures so far without working out any title's keys.
void TranslationSources::dropLeftKeys() {
  leftTitles_.clear();
  leftBodies_.clear();
}

}  // namespace vennic
