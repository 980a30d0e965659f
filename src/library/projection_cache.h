#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/article.h"
#include "library/feed.h"
#include "library/library_sync_state.h"
#include "library/projected_article.h"
#include "platform/shared_text.h"
#include "platform/text_hash.h"
#include "platform/uuid.h"

namespace vennic {

// An article's flags as the capture compares them: read, starred, read later.
using ArticleFlags = std::array<bool, 3>;
inline ArticleFlags flagsOf(const Article& article) {
  return {article.isRead, article.isStarred, article.isReadLater};
}

// What the last capture saw at one position of the article list.
struct CapturedPosition {
  std::string id;
  Uuid feedID;
  const ProjectedArticle* projected;  // null for an article without a subscription
  ArticleFlags flags;
};

// The projection of one capture: keys and values point into the cache and into its `feedValues`,
// which stay put until the capture ends.
using ProjectionView = std::unordered_map<std::string_view, const SharedText*, TextHash, std::equal_to<>>;

// Each article's projection by id and each address's feed key, kept from one capture to the next so
// that only what changed is encoded again; and what the last whole capture saw, for the next capture
// to look only at what changed (see LibrarySyncState::ChangeCapture). Copies of a state share it,
// under `mutex`.
struct LibrarySyncState::ProjectionCache {
  std::mutex mutex;
  std::unordered_map<std::string, ProjectedArticle, TextHash, std::equal_to<>> articles;
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> feedKeys;  // by url text
  std::uint64_t generation = 0;

  // Everything a projection view points at besides the cached articles.
  std::vector<std::pair<std::string, SharedText>> feedValues;
  std::deque<ProjectedArticle> extras;

  // What the last capture left: the subscriptions and, per position, the article, valid for the
  // baseline of that version.
  std::uint64_t baselineVersion = 0;
  std::uint64_t list = 0;  // the caller's name for the article list of the last capture, 0 for none
  bool keysDistinct = false;  // no two articles gave one key, so each key belongs to one position
  std::vector<Feed> lastFeeds;
  std::vector<CapturedPosition> positions;
  // Positions of articles without a subscription: the only ones whose id `articles` may not hold.
  std::size_t orphans = 0;

  const std::string& feedKey(const Url& url);
  // The projection of `article` of `feed`, from the cache while what it was made from stands.
  const ProjectedArticle& article(const Article& article, const Feed& feed);
  // The whole projection of the library, remembering its subscriptions and positions.
  ProjectionView view(const std::vector<Feed>& feeds, const std::vector<Article>& articles);
  // Drops the articles that left the library, once they pile up.
  void sweep(std::size_t articleCount);
};

}  // namespace vennic
