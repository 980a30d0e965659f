// The capture: the library's projection compared with the baseline, every difference stamped.
#include <algorithm>
#include <vector>

#include "library/library_sync_state.h"
#include "library/projection_cache.h"

namespace vennic {

bool LibrarySyncState::capture(const std::vector<Feed>& feeds, const std::vector<Article>& articles,
                               Date now) {
  return capture(feeds, articles, now, ListChanges{});
}

bool LibrarySyncState::capture(const std::vector<Feed>& feeds, const std::vector<Article>& articles,
                               Date now, const ListChanges& changes) {
  if (!cache_) cache_ = std::make_shared<ProjectionCache>();
  std::lock_guard lock(cache_->mutex);
  std::optional<bool> changed = captureChanges(feeds, articles, now, changes);
  if (!changed) changed = captureWhole(feeds, articles, now);
  cache_->list = changes.list;
  // The version names the baseline's value, so a copy whose capture found nothing to change keeps
  // it: the store that holds the original, equal state may go on using what the cache remembers.
  if (*changed || baselineVersion_ == 0) renewBaselineVersion();
  cache_->baselineVersion = baselineVersion_;
  return *changed;
}

void LibrarySyncState::rebaseline(const std::vector<Feed>& feeds, const std::vector<Article>& articles) {
  stamping_ = false;
  (void)capture(feeds, articles, Date{});
  stamping_ = true;
}

void LibrarySyncState::stamp(std::string_view key, const std::optional<SharedText>& value, Date now) {
  if (key.starts_with(kFeedPrefix)) {
    // A subscription back in the baseline, by an edit or an import, is no longer the one removed
    // here; only this machine's own captures record a removal.
    std::string feed(key.substr(kFeedPrefix.size()));
    if (value) {
      removedFeeds.erase(feed);
    } else if (stamping_) {
      removedFeeds.insert_or_assign(std::move(feed), now);
    }
  }
  if (!stamping_) return;
  LibrarySyncEntry* entry = document.entries.findMutable(key);
  if (!entry) {
    const bool isTrue = value && *value == syncedFlag(true);
    document.entries.insert_or_assign(std::string(key),
                                      LibrarySyncEntry{value, Date::fromUnix(isTrue ? 1.0 : 0.0),
                                                       std::string(kBaselineWriter)});
    return;
  }
  // Always after the previous stamp, even when that came from a machine whose clock is ahead.
  const double time = std::max(entry->time.sinceReferenceDate + 0.001, now.sinceReferenceDate);
  *entry = LibrarySyncEntry{value, Date{time}, writer};
}

// The capture that settles everything: the whole projection against the whole baseline.
bool LibrarySyncState::captureWhole(const std::vector<Feed>& feeds, const std::vector<Article>& articles,
                                    Date now) {
  const ProjectionView view = cache_->view(feeds, articles);

  bool changed = false;
  for (const auto& [key, value] : view) {
    auto old = baseline_.find(key);
    if (old != baseline_.end()) {
      if (old->second.sameBuffer(*value)) continue;
      if (old->second == *value) {
        // Same bytes in another buffer (a baseline just read from the file): keep one copy, in the
        // baseline and in the entry, so that later captures compare pointers.
        *baseline_.findMutable(key) = *value;
        LibrarySyncEntry* entry = document.entries.findMutable(key);
        if (entry && entry->value && *entry->value == *value) entry->value = *value;
        continue;
      }
    }
    baseline_.insert_or_assign(std::string(key), *value);
    stamp(key, *value, now);
    changed = true;
  }
  // The baseline now holds every key of the projection; anything beyond left the library.
  if (baseline_.size() > view.size()) {
    std::vector<std::string> gone;
    for (const auto& [key, value] : baseline_) {
      if (view.find(std::string_view(key)) == view.end()) gone.push_back(key);
    }
    for (const std::string& key : gone) {
      baseline_.erase(key);
      stamp(key, std::nullopt, now);
      changed = true;
    }
  }
  cache_->sweep(articles.size());
  return changed;
}

}  // namespace vennic
