#include "library/library_sync_state.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "library/digest.h"
#include "library/library_json.h"
#include "library/synced_article.h"
#include "platform/ascii.h"
#include "platform/base64.h"
#include "platform/uuid.h"

namespace vennic {

namespace {

const SharedText& trueBytes() {
  static const SharedText kTrue("true");
  return kTrue;
}

const SharedText& falseBytes() {
  static const SharedText kFalse("false");
  return kFalse;
}

const SharedText& flagBytes(bool flag) { return flag ? trueBytes() : falseBytes(); }

const Uuid& zeroUuid() {
  static const Uuid kZero = *Uuid::parse(LibrarySyncState::kZeroUuid);
  return kZero;
}

// Seconds since 1970 as the shortest text that reads back as the same double, always with a
// fractional digit: 0.0, 1700000000.0, 1700000000.25.
void appendUnixSeconds(std::string& out, double seconds) {
  char buffer[400];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
  if (error != std::errc()) {
    out += "0.0";
    return;
  }
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  out += text;
  if (text.find('.') == std::string_view::npos) out += ".0";
}

std::string articleKeyWithFeedKey(const Article& article, std::string_view feedKey) {
  std::string text(feedKey);
  text += '|';
  text += LibrarySyncState::articleIdentity(article);
  return digest(text);
}

std::string joined(std::string_view prefix, std::string_view key) {
  std::string out;
  out.reserve(prefix.size() + key.size());
  out += prefix;
  out += key;
  return out;
}

SharedText encodeFeed(const Feed& feed) {
  Feed copy = feed;
  copy.id = zeroUuid();
  JsonWriter writer(JsonWriter::Style::compact, true);
  LibraryJson::write(writer, copy);
  return SharedText(writer.take());
}

// One article's projection as the cache keeps it: what it was made from, and what it gave.
struct ProjectedArticle {
  std::string title;
  std::optional<std::string> keyIdentity;
  std::optional<Url> url;
  std::optional<Date> date;
  SharedText html;
  std::string feedUrl;

  std::string articleKey;  // the full entry keys
  std::string readKey;
  std::string starKey;
  std::string laterKey;
  SharedText value;
  std::uint64_t generation = 0;

  bool madeFrom(const Article& article) const {
    return title == article.title && url == article.url && date == article.date &&
           html == article.html && keyIdentity == article.keyIdentity;
  }
  bool madeFrom(const Article& article, const Feed& feed) const {
    return feedUrl == feed.url.text() && madeFrom(article);
  }
};

ProjectedArticle project(const Article& article, const Feed& feed, std::string_view feedKey) {
  ProjectedArticle out;
  out.title = article.title;
  out.keyIdentity = article.keyIdentity;
  out.url = article.url;
  out.date = article.date;
  out.html = article.html;
  out.feedUrl = feed.url.text();

  const std::string key = articleKeyWithFeedKey(article, feedKey);
  out.value = SharedText(SyncedArticle::value(article, key, feedKey));

  out.articleKey = joined(LibrarySyncState::kArticlePrefix, key);
  out.readKey = joined(LibrarySyncState::kReadPrefix, key);
  out.starKey = joined(LibrarySyncState::kStarPrefix, key);
  out.laterKey = joined(LibrarySyncState::kLaterPrefix, key);
  return out;
}

// What the last capture saw at one position of the article list.
struct Slot {
  std::string id;
  Uuid feedID;
  const ProjectedArticle* projected;  // null for an article without a subscription
  std::array<bool, 3> flags;          // read, starred, read later
};

std::array<bool, 3> flagsOf(const Article& article) {
  return {article.isRead, article.isStarred, article.isReadLater};
}

std::atomic<std::uint64_t> nextBaselineVersion{1};

// The projection of one capture: keys and values point into the cache and into `feedValues`,
// which stay put until the capture ends.
using ProjectionView =
    std::unordered_map<std::string_view, const SharedText*, TextHash, std::equal_to<>>;

}  // namespace

struct LibrarySyncState::ProjectionCache {
  std::mutex mutex;
  std::unordered_map<std::string, ProjectedArticle, TextHash, std::equal_to<>> articles;
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> feedKeys;  // by url text
  std::uint64_t generation = 0;

  // Everything a projection view points at besides the cached articles.
  std::vector<std::pair<std::string, SharedText>> feedValues;
  std::deque<ProjectedArticle> extras;

  // What the last whole capture left, for the next capture to look only at what changed: the
  // subscriptions and, per position, the article, valid for the baseline of that version.
  std::uint64_t baselineVersion = 0;
  bool keysDistinct = false;  // no two articles gave one key, so each key belongs to one slot
  std::vector<Feed> lastFeeds;
  std::vector<Slot> slots;
  // Slots of articles without a subscription: the only ones whose id `articles` may not hold.
  std::size_t orphans = 0;

  const std::string& feedKey(const Url& url) {
    auto it = feedKeys.find(url.text());
    if (it == feedKeys.end()) {
      it = feedKeys.emplace(url.text(), LibrarySyncState::feedKey(url)).first;
    }
    return it->second;
  }

  const ProjectedArticle& article(const Article& article, const Feed& feed) {
    auto it = articles.find(article.id);
    if (it != articles.end() && it->second.madeFrom(article, feed)) {
      // Equal but separate html (a refresh brought the same text): share it, so the next look is
      // a pointer comparison.
      if (!it->second.html.sameBuffer(article.html)) it->second.html = article.html;
      it->second.generation = generation;
      return it->second;
    }
    ProjectedArticle fresh = project(article, feed, feedKey(feed.url));
    fresh.generation = generation;
    if (it == articles.end()) return articles.emplace(article.id, std::move(fresh)).first->second;
    // Two articles with one id in one library: the second must not move the first's values away
    // while the view still points at them.
    if (it->second.generation == generation) return extras.emplace_back(std::move(fresh));
    it->second = std::move(fresh);
    return it->second;
  }

  ProjectionView view(const std::vector<Feed>& feeds, const std::vector<Article>& articles) {
    ++generation;
    extras.clear();
    feedValues.clear();
    feedValues.reserve(feeds.size());
    if (feedKeys.size() > 4 * feeds.size() + 64) feedKeys.clear();

    ProjectionView view;
    view.reserve(feeds.size() + 4 * articles.size());
    std::unordered_map<Uuid, const Feed*> feedsByID;
    feedsByID.reserve(feeds.size());
    for (const Feed& feed : feeds) {
      feedsByID.try_emplace(feed.id, &feed);  // the first subscription with an id wins
      feedValues.emplace_back(joined(kFeedPrefix, feedKey(feed.url)), encodeFeed(feed));
    }
    for (const auto& [key, value] : feedValues) view.insert_or_assign(std::string_view(key), &value);

    keysDistinct = extras.empty();
    slots.clear();
    slots.reserve(articles.size());
    orphans = 0;
    for (const Article& article : articles) {
      auto feed = feedsByID.find(article.feedID);
      if (feed == feedsByID.end()) {
        slots.push_back(Slot{article.id, article.feedID, nullptr, flagsOf(article)});
        ++orphans;
        continue;
      }
      const ProjectedArticle& projected = this->article(article, *feed->second);
      slots.push_back(Slot{article.id, article.feedID, &projected, flagsOf(article)});
      keysDistinct &= view.insert_or_assign(std::string_view(projected.articleKey), &projected.value).second;
      view.insert_or_assign(std::string_view(projected.readKey), &flagBytes(article.isRead));
      view.insert_or_assign(std::string_view(projected.starKey), &flagBytes(article.isStarred));
      view.insert_or_assign(std::string_view(projected.laterKey), &flagBytes(article.isReadLater));
    }
    keysDistinct &= extras.empty();
    lastFeeds = feeds;
    return view;
  }

  // Drops the articles that left the library, once they pile up.
  void sweep(std::size_t articleCount) {
    if (articles.size() <= articleCount + articleCount / 4 + 64) return;
    std::erase_if(articles, [this](const auto& item) { return item.second.generation != generation; });
  }
};

LibrarySyncState LibrarySyncState::fresh() {
  LibrarySyncState state;
  state.writer = Uuid::random().text();
  return state;
}

std::string LibrarySyncState::feedKey(const Url& url) {
  const Url::Parts parts = url.parts();
  const std::string_view text = url.text();
  std::string address(text.substr(0, parts.fragment ? static_cast<std::size_t>(parts.fragment->data() - text.data()) - 1
                                                    : text.size()));
  if (!parts.host.empty()) {
    const auto hostStart = static_cast<std::size_t>(parts.host.data() - text.data());
    for (std::size_t i = hostStart; i < hostStart + parts.host.size(); ++i) address[i] = asciiLower(address[i]);
  }
  return digest(Url::withoutOuterSlashes(address));
}

std::string LibrarySyncState::articleIdentity(const Article& article) {
  if (article.keyIdentity) return *article.keyIdentity;
  if (article.url) return article.url->text();
  std::string text = article.title;
  text += '|';
  appendUnixSeconds(text, article.date ? article.date->unix() : 0.0);
  return text;
}

std::string LibrarySyncState::articleKey(const Article& article, const Feed& feed) {
  return articleKeyWithFeedKey(article, feedKey(feed.url));
}

LibrarySyncState::Values LibrarySyncState::projection(const std::vector<Feed>& feeds,
                                                      const std::vector<Article>& articles) {
  ProjectionCache cache;
  const ProjectionView view = cache.view(feeds, articles);
  Values out;
  for (const auto& [key, value] : view) out.insert_or_assign(std::string(key), *value);
  return out;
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
    const bool isTrue = value && *value == trueBytes();
    document.entries.insert_or_assign(std::string(key),
                                      LibrarySyncEntry{value, Date::fromUnix(isTrue ? 1.0 : 0.0),
                                                       std::string(kBaselineWriter)});
    return;
  }
  // Always after the previous stamp, even when that came from a machine whose clock is ahead.
  const double time = std::max(entry->time.sinceReferenceDate + 0.001, now.sinceReferenceDate);
  *entry = LibrarySyncEntry{value, Date{time}, writer};
}

void LibrarySyncState::renewBaselineVersion() {
  baselineVersion_ = nextBaselineVersion.fetch_add(1, std::memory_order_relaxed);
}

void LibrarySyncState::setBaseline(Values baseline) {
  baseline_ = std::move(baseline);
  // A subscription back in the library is no longer the one this machine removed.
  std::erase_if(removedFeeds, [&](const auto& removal) {
    return baseline_.contains(std::string(kFeedPrefix) + removal.first);
  });
  renewBaselineVersion();
}

bool LibrarySyncState::capture(const std::vector<Feed>& feeds, const std::vector<Article>& articles,
                               Date now) {
  if (!cache_) cache_ = std::make_shared<ProjectionCache>();
  std::lock_guard lock(cache_->mutex);
  std::optional<bool> changed = captureChanges(feeds, articles, now);
  if (!changed) changed = captureWhole(feeds, articles, now);
  renewBaselineVersion();
  cache_->baselineVersion = baselineVersion_;
  return *changed;
}

void LibrarySyncState::rebaseline(const std::vector<Feed>& feeds, const std::vector<Article>& articles) {
  stamping_ = false;
  (void)capture(feeds, articles, Date{});
  stamping_ = true;
}

// The usual capture after an edit or a refresh: the same subscriptions at the same addresses, and
// the articles of the last capture in the same order, some of them gone, with other flags or with
// other content, and new articles anywhere between them. Only what changed is projected and looked
// up in the baseline. None when the lists changed in any other way (an article moved or changed
// subscription, two articles share an id, a new key meets one already in use), or the cache does
// not describe this state's baseline; the whole capture runs then, since it alone settles which of
// two items with one key wins.
std::optional<bool> LibrarySyncState::captureChanges(const std::vector<Feed>& feeds,
                                                     const std::vector<Article>& articles, Date now) {
  ProjectionCache& cache = *cache_;
  if (cache.baselineVersion != baselineVersion_ || baselineVersion_ == 0 || !cache.keysDistinct) {
    return std::nullopt;
  }
  // The subscriptions: the last capture's in their order, some of them removed and new ones
  // anywhere, none at another address.
  const std::vector<Feed>& lastFeeds = cache.lastFeeds;
  bool feedsChanged = false;
  std::unordered_set<Uuid> removedFeeds;
  std::unordered_set<Uuid> addedFeeds;
  std::vector<const Feed*> touchedFeeds;  // added, or with another title or policy
  if (feeds.size() == lastFeeds.size() &&
      std::equal(feeds.begin(), feeds.end(), lastFeeds.begin(),
                 [](const Feed& a, const Feed& b) { return a.id == b.id && a.url == b.url; })) {
    for (std::size_t i = 0; i < feeds.size(); ++i) {
      if (feeds[i] != lastFeeds[i]) touchedFeeds.push_back(&feeds[i]);
    }
    feedsChanged = !touchedFeeds.empty();
  } else {
    std::unordered_map<Uuid, std::size_t> lastByID;
    for (std::size_t i = 0; i < lastFeeds.size(); ++i) {
      if (!lastByID.try_emplace(lastFeeds[i].id, i).second) return std::nullopt;  // two with one id
    }
    std::unordered_set<Uuid> seen;
    std::size_t next = 0;
    for (const Feed& feed : feeds) {
      if (!seen.insert(feed.id).second) return std::nullopt;
      auto last = lastByID.find(feed.id);
      if (last == lastByID.end()) {
        addedFeeds.insert(feed.id);
        touchedFeeds.push_back(&feed);
        continue;
      }
      if (last->second < next || feed.url != lastFeeds[last->second].url) return std::nullopt;
      while (next < last->second) removedFeeds.insert(lastFeeds[next++].id);
      if (feed != lastFeeds[next]) touchedFeeds.push_back(&feed);
      ++next;
    }
    while (next < lastFeeds.size()) removedFeeds.insert(lastFeeds[next++].id);
    feedsChanged = true;
  }

  // Line the articles up with the last capture's. An article is the next slot's when it has its id
  // and subscription; otherwise either the slots up to the one with its id were removed, or, with
  // no slot of its id left, it is new. A few removed slots are stepped over and a new id is told by
  // the cache; only when neither settles it is every slot's id indexed, so that the usual edits
  // (flags, a deletion, a refresh that brings new articles) never pay for the index.
  const std::vector<Slot>& slots = cache.slots;
  std::vector<std::size_t> removed;
  std::vector<std::pair<std::size_t, std::size_t>> reflagged;  // slot, article
  std::vector<std::pair<std::size_t, std::size_t>> rewritten;  // slot, article
  std::vector<std::size_t> inserted;                           // article
  std::unordered_map<std::string_view, std::size_t, TextHash, std::equal_to<>> slotByID;
  std::unordered_set<std::string_view, TextHash, std::equal_to<>> insertedIDs;
  auto indexSlots = [&] {
    if (!slotByID.empty() || slots.empty()) return true;
    slotByID.reserve(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (!slotByID.try_emplace(std::string_view(slots[i].id), i).second) return false;
    }
    return true;
  };
  // Whether no slot holds `id`, told without the index: the cache holds the id of every slot with
  // a projection, and no slot is without one.
  auto surelyNew = [&](std::string_view id) { return cache.orphans == 0 && !cache.articles.contains(id); };
  // How far a removal is looked for before the index is built: a few articles removed together.
  constexpr std::size_t kLookAhead = 8;
  std::size_t next = 0;
  for (std::size_t j = 0; j < articles.size(); ++j) {
    const Article& article = articles[j];
    if (next == slots.size() || slots[next].id != article.id) {
      std::size_t ahead = next + 1;
      const std::size_t limit = std::min(slots.size(), next + kLookAhead);
      while (ahead < limit && slots[ahead].id != article.id) ++ahead;
      if (ahead < limit && slotByID.empty()) {
        while (next < ahead) removed.push_back(next++);
      } else if (slotByID.empty() && surelyNew(article.id)) {
        if (!insertedIDs.insert(std::string_view(article.id)).second) return std::nullopt;
        inserted.push_back(j);
        continue;
      } else {
        if (!indexSlots()) return std::nullopt;
        auto found = slotByID.find(std::string_view(article.id));
        if (found == slotByID.end()) {
          if (!insertedIDs.insert(std::string_view(article.id)).second) return std::nullopt;
          inserted.push_back(j);
          continue;
        }
        if (found->second < next) return std::nullopt;  // moved, or a second article with one id
        while (next < found->second) removed.push_back(next++);
      }
    }
    const Slot& slot = slots[next];
    if (slot.feedID != article.feedID) return std::nullopt;
    // An article whose subscription went, or an article without one whose subscription came: its
    // keys change, which the whole capture settles.
    if (!removedFeeds.empty() && slot.projected && removedFeeds.contains(slot.feedID)) return std::nullopt;
    if (!addedFeeds.empty() && !slot.projected && addedFeeds.contains(slot.feedID)) return std::nullopt;
    if (slot.projected && !slot.projected->madeFrom(article)) {
      rewritten.emplace_back(next, j);
    } else if (slot.flags != flagsOf(article)) {
      reflagged.emplace_back(next, j);
    }
    ++next;
  }
  while (next < slots.size()) removed.push_back(next++);

  // Project what is new or rewritten, and settle every key it touches before anything is stored:
  // the old keys of removed and rewritten articles go, unless a new projection gives them again;
  // a new key that another article still holds, or that two new projections give, is a collision.
  std::unordered_map<Uuid, const Feed*> feedsByID;
  if (!inserted.empty() || !rewritten.empty()) {
    feedsByID.reserve(feeds.size());
    for (const Feed& feed : feeds) feedsByID.try_emplace(feed.id, &feed);  // the first with an id wins
  }
  struct Fresh {
    std::size_t article;
    std::optional<std::size_t> slot;  // the slot rewritten; none for a new article
    ProjectedArticle projected;
  };
  std::vector<Fresh> fresh;
  fresh.reserve(rewritten.size() + inserted.size());
  for (const auto& [slotIndex, articleIndex] : rewritten) {
    const Slot& slot = slots[slotIndex];
    // The rewritten slot's projection is replaced where it lies, which must be the cache's entry
    // for its id.
    auto node = cache.articles.find(std::string_view(slot.id));
    if (node == cache.articles.end() || &node->second != slot.projected) return std::nullopt;
    auto feed = feedsByID.find(articles[articleIndex].feedID);  // found: it had a projection
    if (feed == feedsByID.end()) return std::nullopt;
    fresh.push_back(Fresh{articleIndex, slotIndex, project(articles[articleIndex], *feed->second, cache.feedKey(feed->second->url))});
  }
  for (std::size_t articleIndex : inserted) {
    auto feed = feedsByID.find(articles[articleIndex].feedID);
    if (feed == feedsByID.end()) continue;  // no subscription: nothing to project
    fresh.push_back(Fresh{articleIndex, std::nullopt,
                          project(articles[articleIndex], *feed->second, cache.feedKey(feed->second->url))});
  }

  // Key to its value after this capture; null for a key that leaves.
  std::unordered_map<std::string_view, const SharedText*, TextHash, std::equal_to<>> updates;
  auto leave = [&](const ProjectedArticle& projected) {
    for (const std::string* key : {&projected.articleKey, &projected.readKey, &projected.starKey,
                                   &projected.laterKey}) {
      updates.insert_or_assign(std::string_view(*key), nullptr);
    }
  };
  for (std::size_t index : removed) {
    if (slots[index].projected) leave(*slots[index].projected);
  }
  for (const auto& [slotIndex, articleIndex] : rewritten) leave(*slots[slotIndex].projected);
  for (const Fresh& item : fresh) {
    const Article& article = articles[item.article];
    const std::pair<const std::string*, const SharedText*> values[] = {
        {&item.projected.articleKey, &item.projected.value},
        {&item.projected.readKey, &flagBytes(article.isRead)},
        {&item.projected.starKey, &flagBytes(article.isStarred)},
        {&item.projected.laterKey, &flagBytes(article.isReadLater)}};
    for (const auto& [key, value] : values) {
      auto it = updates.find(std::string_view(*key));
      if (it != updates.end()) {
        if (it->second) return std::nullopt;  // two new projections with one key
        it->second = value;                   // a key that was leaving stays, with this value
        continue;
      }
      if (baseline_.contains(*key)) return std::nullopt;  // an article that stays holds it
      updates.emplace(std::string_view(*key), value);
    }
  }

  bool changed = false;
  auto set = [&](std::string_view key, const SharedText& value) {
    auto old = baseline_.find(key);
    if (old != baseline_.end() && old->second == value) return;
    baseline_.insert_or_assign(std::string(key), value);
    stamp(key, value, now);
    changed = true;
  };

  if (feedsChanged) {
    // Only the keys of subscriptions added, changed or removed can take another value: the last
    // subscription in the list with a key gives its value, and the key of one removed goes unless
    // another still gives it.
    std::unordered_map<std::string_view, const Feed*> lastWithKey;
    for (const Feed& feed : feeds) lastWithKey.insert_or_assign(std::string_view(cache.feedKey(feed.url)), &feed);
    std::unordered_set<std::string_view> affected;
    for (const Feed* feed : touchedFeeds) affected.insert(cache.feedKey(feed->url));
    for (const Feed& last : lastFeeds) {
      if (removedFeeds.contains(last.id)) affected.insert(cache.feedKey(last.url));
    }
    for (std::string_view feedKey : affected) {
      const std::string key = joined(kFeedPrefix, feedKey);
      auto giver = lastWithKey.find(feedKey);
      if (giver != lastWithKey.end()) {
        set(key, encodeFeed(*giver->second));
      } else if (baseline_.erase(key)) {
        stamp(key, std::nullopt, now);
        changed = true;
      }
    }
  }
  for (const auto& [key, value] : updates) {
    if (value) {
      set(key, *value);
    } else if (baseline_.erase(key)) {
      stamp(key, std::nullopt, now);
      changed = true;
    }
  }
  for (const auto& [slotIndex, articleIndex] : reflagged) {
    const Slot& slot = slots[slotIndex];
    if (!slot.projected) continue;
    const auto flags = flagsOf(articles[articleIndex]);
    const std::string* keys[] = {&slot.projected->readKey, &slot.projected->starKey, &slot.projected->laterKey};
    for (std::size_t f = 0; f < 3; ++f) {
      if (flags[f] != slot.flags[f]) set(*keys[f], flagBytes(flags[f]));
    }
  }
  updates.clear();  // its keys point into projections that are replaced below

  // Remember this capture as the last one. A removed article's projection is dropped with it (no
  // other slot shares it while keys are distinct); a rewritten one is replaced in place, so its
  // slot keeps pointing at it.
  for (const auto& [slotIndex, articleIndex] : reflagged) cache.slots[slotIndex].flags = flagsOf(articles[articleIndex]);
  for (std::size_t index : removed) {
    const Slot& slot = cache.slots[index];
    auto node = cache.articles.find(std::string_view(slot.id));
    if (slot.projected && node != cache.articles.end() && &node->second == slot.projected) {
      cache.articles.erase(node);
    }
  }
  std::vector<std::pair<std::size_t, const ProjectedArticle*>> insertedProjections;  // article, projection
  insertedProjections.reserve(inserted.size());
  for (Fresh& item : fresh) {
    item.projected.generation = cache.generation;
    if (item.slot) {
      auto node = cache.articles.find(std::string_view(cache.slots[*item.slot].id));
      node->second = std::move(item.projected);
      cache.slots[*item.slot].flags = flagsOf(articles[item.article]);
    } else {
      auto [node, added] = cache.articles.insert_or_assign(articles[item.article].id, std::move(item.projected));
      insertedProjections.emplace_back(item.article, &node->second);
    }
  }
  if (!removed.empty() || !inserted.empty()) {
    std::vector<Slot> kept;
    kept.reserve(articles.size());
    std::size_t r = 0;
    std::size_t slotIndex = 0;
    auto projection = insertedProjections.begin();
    auto insertion = inserted.begin();
    std::size_t orphans = 0;
    for (std::size_t j = 0; j < articles.size(); ++j) {
      if (insertion != inserted.end() && *insertion == j) {
        ++insertion;
        const Article& article = articles[j];
        const ProjectedArticle* projected = nullptr;
        if (projection != insertedProjections.end() && projection->first == j) projected = (projection++)->second;
        kept.push_back(Slot{article.id, article.feedID, projected, flagsOf(article)});
        orphans += projected ? 0 : 1;
        continue;
      }
      while (r < removed.size() && removed[r] == slotIndex) {
        ++r;
        ++slotIndex;
      }
      kept.push_back(std::move(cache.slots[slotIndex++]));
      orphans += kept.back().projected ? 0 : 1;
    }
    cache.slots = std::move(kept);
    cache.orphans = orphans;
  }
  if (feedsChanged) cache.lastFeeds = feeds;
  return changed;
}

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

void LibrarySyncState::encodeJson(JsonWriter& writer) const {
  // The baseline and the document share most values (an article's is most of the file), yet each
  // is encoded where it is written: the short-lived text's memory is reused by the next value,
  // while keeping the shared encodings between the two would hold a second copy of the file in
  // fresh memory, which costs more than encoding twice.
  writer.beginObject();
  writer.key("baseline");
  writer.beginObject();
  for (const auto& [key, value] : baseline_) {
    writer.key(key);
    writer.base64(value.view());
  }
  writer.endObject();
  if (directoryAccountID) {
    writer.key("directoryAccountID");
    writer.string(*directoryAccountID);
  }
  writer.key("document");
  document.encodeJson(writer);
  if (!removedFeeds.empty()) {
    writer.key("removedFeeds");
    writer.beginObject();
    for (const auto& [feed, time] : removedFeeds) {
      writer.key(feed);
      writer.number(time.sinceReferenceDate);
    }
    writer.endObject();
  }
  writer.key("writer");
  writer.string(this->writer);
  writer.endObject();
}

Result<LibrarySyncState, JsonError> LibrarySyncState::decodeJson(simdjson::dom::element element,
                                                              std::vector<std::string>* ignoredKeys) {
  const JsonPath path("syncState");
  auto fields = JsonObject::from(element, path);
  if (!fields) return std::move(fields).error();
  auto document = fields->required("document");
  auto baseline = fields->requiredObject("baseline");
  auto writer = fields->requiredString("writer");
  auto account = fields->optionalString("directoryAccountID");
  auto removals = fields->optionalObject("removedFeeds");
  if (fields->failed()) return fields->takeError();

  LibrarySyncState state;
  // The baseline and the document mostly hold the same values: decode each Base64 text once.
  LibrarySyncDocument::KnownValues known;
  known.reserve(baseline->size());
  const JsonPath baselinePath = path.member("baseline");
  for (auto field : *baseline) {
    const JsonPath valuePath = baselinePath.member(field.key);
    auto text = JsonReader::string(field.value, valuePath);
    if (!text) return std::move(text).error();
    auto bytes = Base64::decode(*text);
    if (!bytes) return valuePath.error("not Base64");
    SharedText value(std::move(*bytes));
    state.baseline_.insert_or_assign(std::string(field.key), value);
    known.insert_or_assign(field.key, std::pair(*text, std::move(value)));
  }
  auto decoded = LibrarySyncDocument::decodeJson(*document, path.member("document"), &known, ignoredKeys);
  if (!decoded) return std::move(decoded).error();
  state.document = std::move(decoded).value();
  state.writer = std::string(*writer);
  if (account) state.directoryAccountID = std::string(*account);
  if (removals) {
    const JsonPath removalsPath = path.member("removedFeeds");
    for (auto field : *removals) {
      auto time = JsonReader::number(field.value, removalsPath.member(field.key));
      if (!time) return std::move(time).error();
      state.removedFeeds.insert_or_assign(std::string(field.key), Date{*time});
    }
  }
  return state;
}

}  // namespace vennic
