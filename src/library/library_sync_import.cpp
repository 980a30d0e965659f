/*
 * Rebuilds the subscription and article lists from a sync document, using the local lists for ids
 * and as a fallback for values that cannot be decoded. Subscriptions come first, because each
 * article needs its rebuilt subscription and is dropped without one. Read, star and later flags
 * are looked up per article under their own keys. Decoding failures do not stop the build; one
 * decoder collects them from both passes into a single issue.
 */
#include "library/library_sync_import.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "library/library_json.h"
#include "library/library_sync_state.h"
#include "library/synced_article.h"
#include "platform/json_reader.h"

namespace vennic {

namespace {

using Prefix = std::string_view;

// Decodes entry values, remembering the first failure in key order and counting the rest.
class ValueDecoder {
 public:
  // `read` takes the parsed element and its path. The element lives in parser_, which the next
  // parse overwrites, so the result must not point into it.
  template <typename T, typename Read>
  std::optional<T> decode(const std::string& key, const SharedText& value, Read read) {
    const JsonPath path(key);
    auto element = JsonReader::parse(parser_, value.view());
    if (!element) {
      fail(key, element.error());
      return std::nullopt;
    }
    auto decoded = read(*element, path);
    if (!decoded) {
      fail(key, decoded.error());
      return std::nullopt;
    }
    return std::move(decoded).value();
  }

  std::optional<LibrarySyncImport::Issue> issue() const {
    if (failures_ == 0) return std::nullopt;
    // The last field counts the other failures: with three in all it is 2.
    return LibrarySyncImport::Issue{firstKey_, firstMessage_, failures_ - 1};
  }

 private:
  void fail(const std::string& key, const JsonError& error) {
    // Flags are decoded between articles, so failures do not arrive in key order and the smallest
    // key has to be tracked. The count test takes the first failure whatever its key, as the empty
    // firstKey_ would sort before it.
    if (failures_++ == 0 || key < firstKey_) {
      firstKey_ = key;
      firstMessage_ = error.message;
    }
  }

  simdjson::dom::parser parser_;
  std::size_t failures_ = 0;
  std::string firstKey_;
  std::string firstMessage_;
};

struct LocalArticle {
  const Article* article;
  std::string feedKey;  // of its subscription
};

}  // namespace

// Newest first, undated articles last, and equal dates or two undated articles by ascending id.
// Dates 10, none and 20 come out as 20, 10, none.
bool LibrarySyncImport::comesBefore(const Article& a, const Article& b) {
  if (a.date == b.date) return a.id < b.id;
  if (!a.date) return false;
  if (!b.date) return true;
  return *b.date < *a.date;
}

LibrarySyncImport LibrarySyncImport::build(const LibrarySyncDocument& document, const std::vector<Feed>& feeds,
                                           const std::vector<Article>& articles, const IDSet& deletedArticleIDs) {
  LibrarySyncImport out;
  out.deletedArticleIDs = deletedArticleIDs;
  ValueDecoder decoder;

  // Keys in ascending order: subscriptions are listed that way, and every run visits the same
  // entries in the same order whatever the map's layout.
  std::vector<std::pair<std::string_view, const LibrarySyncEntry*>> feedEntries;
  std::vector<std::pair<std::string_view, const LibrarySyncEntry*>> articleEntries;
  // The views and pointers collected here refer into `document`, which must stay unchanged during
  // the build. Keys with other prefixes are passed over; flag() finds the ones it needs by name.
  for (const auto& [key, entry] : document.entries) {
    const std::string_view k(key);
    if (k.starts_with(LibrarySyncState::kFeedPrefix)) {
      feedEntries.emplace_back(k, &entry);
    } else if (k.starts_with(LibrarySyncState::kArticlePrefix)) {
      articleEntries.emplace_back(k, &entry);
    }
  }
  std::sort(feedEntries.begin(), feedEntries.end());
  std::sort(articleEntries.begin(), articleEntries.end());

  // The local subscriptions by feed key (the first with a key wins) and by id (likewise).
  std::unordered_map<std::string, const Feed*> localByFeedKey;
  std::unordered_map<Uuid, std::string> feedKeyByID;
  for (const Feed& feed : feeds) {
    std::string key = LibrarySyncState::feedKey(feed.url);
    // The key is copied here and moved on the next line, so these two calls must keep their order.
    localByFeedKey.try_emplace(key, &feed);
    feedKeyByID.try_emplace(feed.id, std::move(key));
  }
  std::unordered_map<Uuid, const Feed*> localByID;
  for (const Feed& feed : feeds) localByID.try_emplace(feed.id, &feed);

  // Pass 1: subscriptions.
  std::unordered_map<std::string_view, const Feed*> feedMap;  // feed key -> rebuilt subscription
  out.feeds.reserve(feedEntries.size());
  std::vector<std::string> feedKeys;  // keeps the keys the map points into
  feedKeys.reserve(feedEntries.size());
  for (const auto& [key, entry] : feedEntries) {
    // A deleted subscription is left out, and pass 2 then drops its articles because feedMap has
    // no such key.
    if (!entry->value) continue;
    const std::string feedKey(key.substr(LibrarySyncState::kFeedPrefix.size()));
    auto local = localByFeedKey.find(feedKey);
    auto decoded = decoder.decode<Feed>(std::string(key), *entry->value, LibraryJson::readFeed);
    if (decoded) {
      // The local id is kept so that the subscription stays the same one on this machine. One
      // without a local match gets a new random id in each build.
      decoded->id = local != localByFeedKey.end() ? local->second->id : Uuid::random();
      out.feeds.push_back(std::move(*decoded));
    } else if (local != localByFeedKey.end()) {
      out.feeds.push_back(*local->second);  // this version cannot read it: keep what we have
    } else {
      continue;
    }
    // Runs only when a feed was pushed, which keeps feedKeys and out.feeds in step by index.
    feedKeys.push_back(feedKey);
  }
  // Filled after the loop, once both vectors have stopped growing, because the map holds views and
  // pointers into them.
  for (std::size_t i = 0; i < out.feeds.size(); ++i) feedMap.emplace(feedKeys[i], &out.feeds[i]);

  // The local articles by article key; of two with one key the later wins.
  std::unordered_map<std::string, LocalArticle> localArticles;
  localArticles.reserve(articles.size());
  for (const Article& article : articles) {
    auto feed = localByID.find(article.feedID);
    // An article whose subscription is not in `feeds` has no article key, so it counts as having
    // no local copy.
    if (feed == localByID.end()) continue;
    // at() finds the id because feedKeyByID and localByID are filled from the same list.
    const std::string& feedKey = feedKeyByID.at(article.feedID);
    localArticles.insert_or_assign(LibrarySyncState::articleKey(article, *feed->second),
                                   LocalArticle{&article, feedKey});
  }

  // A missing or deleted flag entry means false, even if the local flag is true. The fallback
  // serves only an entry that cannot be decoded: a local true then stays true, and without a local
  // copy the flag is false.
  auto flag = [&](Prefix prefix, const std::string& articleKey, std::optional<bool> fallback) {
    std::string key(prefix);
    key += articleKey;
    auto entry = document.entries.find(key);
    if (entry == document.entries.end() || !entry->second.value) return false;
    auto decoded = decoder.decode<bool>(key, *entry->second.value, JsonReader::boolean);
    return decoded ? *decoded : fallback.value_or(false);
  };

  // Pass 2: articles.
  out.articles.reserve(articleEntries.size());
  for (const auto& [key, entry] : articleEntries) {
    const std::string articleKey(key.substr(LibrarySyncState::kArticlePrefix.size()));
    auto local = localArticles.find(articleKey);
    const Article* localArticle = local != localArticles.end() ? local->second.article : nullptr;
    if (!entry->value) {
      // Without a local copy there is no local id to record, and the deletion has no effect here.
      if (localArticle) out.deletedArticleIDs.insert(localArticle->id);
      continue;
    }
    auto decoded = decoder.decode<SyncedArticle>(std::string(key), *entry->value, SyncedArticle::decodeJson);
    std::optional<Article> built;
    const Feed* feed = nullptr;
    if (decoded) {
      auto found = feedMap.find(decoded->feedKey);
      if (found == feedMap.end()) continue;  // its subscription is gone or unknown
      feed = found->second;
      built.emplace(std::move(decoded->article));
      // A new article takes its key as id, so repeated builds give it the same one.
      built->id = localArticle ? localArticle->id : articleKey;
      // The same text as the local copy: share its buffer, so later comparisons are quick.
      if (localArticle && localArticle->html == built->html) built->html = localArticle->html;
    } else {
      if (!localArticle) continue;
      // Looked up by feed key, not by feedID, because feedMap is keyed that way. `local` is valid
      // here since localArticle is set.
      auto found = feedMap.find(local->second.feedKey);
      if (found == feedMap.end()) continue;
      feed = found->second;
      built.emplace(*localArticle);  // this version cannot read it: keep what we have
    }
    Article& article = *built;
    // Needed for the local fallback too: if two local subscriptions share a feed key, an article
    // of the second moves to the id of the first.
    article.feedID = feed->id;
    const auto keep = [&](bool Article::*field) -> std::optional<bool> {
      if (localArticle) return (*localArticle).*field;
      return std::nullopt;
    };
    // These replace the flags that came with the decoded or copied article.
    article.isRead = flag(LibrarySyncState::kReadPrefix, articleKey, keep(&Article::isRead));
    article.isStarred = flag(LibrarySyncState::kStarPrefix, articleKey, keep(&Article::isStarred));
    article.isReadLater = flag(LibrarySyncState::kLaterPrefix, articleKey, keep(&Article::isReadLater));
    out.articles.push_back(std::move(article));
  }
  std::stable_sort(out.articles.begin(), out.articles.end(), comesBefore);
  // Taken last, so that failures from the flags are counted as well.
  out.issue = decoder.issue();
  return out;
}

}  // namespace vennic
