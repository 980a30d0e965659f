#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "library/article.h"
#include "library/cached_content.h"
#include "library/feed.h"
#include "library/library_sync_state.h"
#include "library/reading_progress.h"

namespace vennic {

// The top level of the library file. The store always fills every member when it writes.
struct LibrarySnapshot {
  std::vector<Feed> feeds;
  std::vector<Article> articles;  // newest first
  std::map<std::string, CachedContent> contents;
  std::map<std::string, std::string> translations;
  std::optional<std::set<std::string>> deletedArticleIDs;
  std::optional<std::map<std::string, ReadingProgress>> readingProgress;
  std::optional<LibrarySyncState> syncState;
};

}  // namespace vennic
