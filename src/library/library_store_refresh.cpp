// Bringing feed content into the library: refreshing every subscription, adding one, and the
// merge both end in, which keeps what the user did to the articles it already holds.

#include <algorithm>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "library/article_id_prefix.h"
#include "library/digest.h"
#include "library/library_store.h"
#include "library/localization.h"
#include "library/position_index.h"
#include "platform/ascii.h"
#include "platform/cancellation_error.h"

namespace vennic {
namespace {

// The stored articles of a merge with what "find the stored article" needs, so that each parsed
// article costs a few look-ups instead of a scan of the library with a digest per stored
// article. It answers exactly as the scan would: the first article of the list, in list order
// (articles appended during this merge included), whose id is the parsed one's or which belongs
// to the subscription and has the parsed one's key.
//
// Within one subscription two articles have the same key exactly when they have the same
// identity text (the key is the digest of the subscription's key and that text), so the index
// holds hashes of the texts and no digest is made for a stored article. Only the subscription's
// own articles and those whose id a parsed article has are indexed: a library of tens of thousands
// of articles is walked once, looking at each one's subscription and the start of its id.
class MergeIndex {
 public:
  MergeIndex(const std::vector<Article>& working, const Uuid& feedID, const std::vector<Article>& parsed)
      : working_(&working), feedID_(feedID), byID_(2 * parsed.size()), byIdentity_(2 * parsed.size()) {
    std::unordered_set<std::uint64_t> parsedIDs;
    parsedIDs.reserve(parsed.size());
    for (const Article& article : parsed) parsedIDs.insert(articleIDPrefix(article.id));
    for (std::size_t i = 0; i < working.size(); ++i) {
      const Article& article = working[i];
      if (article.feedID == feedID_ || parsedIDs.contains(articleIDPrefix(article.id))) add(article, i);
    }
  }

  // The list is now `working`, a copy of the one indexed (same articles, same positions).
  void rebind(const std::vector<Article>& working) { working_ = &working; }

  // The position of the first matching article, or none.
  std::optional<std::size_t> find(const Article& parsed) const {
    auto found = byID_.first(hashOf(parsed.id), [&](std::size_t position) {
      return (*working_)[position].id == parsed.id;
    });
    std::string scratch, other;
    const std::string_view identity = identityOf(parsed, scratch);
    const auto byKey = byIdentity_.first(hashOf(identity), [&](std::size_t position) {
      const Article& stored = (*working_)[position];
      return stored.feedID == feedID_ && identityOf(stored, other) == identity;
    });
    if (byKey && (!found || *byKey < *found)) found = byKey;
    return found;
  }

  // Before the article at `position` changes.
  void remove(const Article& article, std::size_t position) {
    byID_.remove(hashOf(article.id), position);
    std::string scratch;
    if (article.feedID == feedID_) byIdentity_.remove(hashOf(identityOf(article, scratch)), position);
  }
  // After it changed, or after it was appended at `position`.
  void add(const Article& article, std::size_t position) {
    byID_.add(hashOf(article.id), position);
    std::string scratch;
    if (article.feedID == feedID_) byIdentity_.add(hashOf(identityOf(article, scratch)), position);
  }

 private:
  static std::size_t hashOf(std::string_view text) { return TextHash{}(text); }
  // The key identity or the link's text where it stands, or the title-and-date text made in
  // `scratch`.
  static std::string_view identityOf(const Article& article, std::string& scratch) {
    if (article.keyIdentity) return *article.keyIdentity;
    if (article.url) return article.url->text();
    scratch = LibrarySyncState::articleIdentity(article);
    return scratch;
  }

  const std::vector<Article>* working_;
  const Uuid& feedID_;
  PositionIndex byID_;
  PositionIndex byIdentity_;
};

// The fetches of one refresh, run ahead of its merges: up to kMaxFetches at once and at most
// kMaxFetchesPerHost to one host, started in the order of the subscriptions. Each result waits in
// its slot until the refresh, going through the subscriptions in order, takes it. Lives on the
// main thread and outlives the store if need be: a fetch that ends after the store is gone only
// fills its slot.
class RefreshFetches : public std::enable_shared_from_this<RefreshFetches> {
 public:
  // Servers answer in tens of milliseconds: one fetch after another leaves the network idle most
  // of the time. Two per host is what browsers, and libsoup, allow a server.
  static constexpr std::size_t kMaxFetches = 6;
  static constexpr std::size_t kMaxFetchesPerHost = 2;

  RefreshFetches(std::vector<Feed> feeds, FeedFetch fetch)
      : feeds_(std::move(feeds)), fetch_(std::move(fetch)), slots_(feeds_.size()) {}

  const std::vector<Feed>& feeds() const { return feeds_; }

  // Starts what may start now.
  void startMore() {
    for (std::size_t i = nextUnstarted_; i < slots_.size() && running_ < kMaxFetches; ++i) {
      Slot& slot = slots_[i];
      if (slot.started) continue;
      const std::string host = hostOf(feeds_[i]);
      if (perHost_[host] >= kMaxFetchesPerHost) continue;
      slot.started = true;
      ++perHost_[host];
      ++running_;
      spawn(run(shared_from_this(), i));
    }
    while (nextUnstarted_ < slots_.size() && slots_[nextUnstarted_].started) ++nextUnstarted_;
  }

  // Forgets the refresh waiting for a result: its frame is going away.
  void forgetWaiters() {
    for (Slot& slot : slots_) slot.waiter = {};
  }

  // co_await result(i): the fetch of subscription i, once it has ended.
  auto result(std::size_t index) {
    struct Awaiter {
      RefreshFetches& fetches;
      std::size_t index;
      bool await_ready() const noexcept { return fetches.slots_[index].result.has_value(); }
      void await_suspend(std::coroutine_handle<> handle) { fetches.slots_[index].waiter = handle; }
      Result<ParsedFeed, Error> await_resume() { return std::move(*fetches.slots_[index].result); }
    };
    return Awaiter{*this, index};
  }

 private:
  struct Slot {
    bool started = false;
    std::optional<Result<ParsedFeed, Error>> result;
    std::coroutine_handle<> waiter;
  };

  static std::string hostOf(const Feed& feed) { return asciiLowercased(feed.url.host()); }

  static Task<> run(std::shared_ptr<RefreshFetches> self, std::size_t index) {
    auto fetched = co_await self->fetch_(self->feeds_[index]);
    Slot& slot = self->slots_[index];
    slot.result.emplace(std::move(fetched));
    --self->running_;
    --self->perHost_[hostOf(self->feeds_[index])];
    self->startMore();
    // The refresh goes on from the main loop, not from inside this fetch's frame.
    if (slot.waiter) detail::resumeOnMain(std::exchange(slot.waiter, {}));
  }

  std::vector<Feed> feeds_;
  FeedFetch fetch_;
  std::vector<Slot> slots_;
  std::map<std::string, std::size_t> perHost_;
  std::size_t running_ = 0;
  std::size_t nextUnstarted_ = 0;
};

}  // namespace

Task<> LibraryStore::refreshAll() {
  if (refreshing_) co_return;
  auto guard = lifetime_.guard();
  setRefreshing(true);
  std::vector<std::string> failures;
  // Subscriptions added meanwhile wait for the next refresh; removed ones are dropped by merge.
  // Downloads and parses run ahead; the merges follow one by one in the subscriptions' order.
  auto fetches = std::make_shared<RefreshFetches>(*feeds_, fetch_);
  struct Unwait {
    RefreshFetches& fetches;
    ~Unwait() { fetches.forgetWaiters(); }
  } unwait{*fetches};
  if (fetch_) fetches->startMore();
  for (std::size_t i = 0; fetch_ && i < fetches->feeds().size(); ++i) {
    const Feed& feed = fetches->feeds()[i];
    auto fetched = co_await fetches->result(i);
    if (!guard.alive()) co_return;
    if (fetched) {
      merge(fetched.value(), feed, MergeKind::refresh);
    } else {
      failures.push_back(feed.title + "：" + fetched.error().message);
    }
  }
  if (!failures.empty()) {
    std::string text;
    for (const auto& line : failures) {
      if (!text.empty()) text += '\n';
      text += line;
    }
    setMessage(std::move(text));
  }
  setRefreshing(false);
}

Task<Result<Ok, Error>> LibraryStore::add(Url url, TranslationPolicy policy) {
  auto guard = lifetime_.guard();
  // An address compared for duplicates: only the slashes at either end are dropped.
  const std::string_view wanted = Url::withoutOuterSlashes(url.text());
  for (const Feed& existing : *feeds_) {
    if (Url::withoutOuterSlashes(existing.url.text()) == wanted) {
      co_return Error{kVennicErrorDomain, 1, L("这个订阅地址已添加。")};
    }
  }
  const std::string host = url.host();
  Feed feed{Uuid::random(), url, host.empty() ? L("新订阅") : host, policy};
  // The application always hands the store its fetch; a store made without one cannot add. An
  // add that cannot finish (no fetch, or the store went away while the download ran) ends as
  // cancelled.
  if (!fetch_) co_return cancellationError();
  auto fetched = co_await fetch_(feed);
  if (!guard.alive()) co_return cancellationError();
  if (!fetched) co_return std::move(fetched).error();

  feed.title = fetched->title;
  feeds_.edit().push_back(feed);
  notify(Field::feeds);
  merge(fetched.value(), feed, MergeKind::add);
  co_return Ok{};
}

void LibraryStore::merge(const ParsedFeed& parsed, const Feed& into, MergeKind kind) {
  auto stored = std::find_if(feeds_->begin(), feeds_->end(),
                             [&](const Feed& feed) { return feed.id == into.id; });
  if (stored == feeds_->end()) return;
  const auto storedIndex = static_cast<std::size_t>(stored - feeds_->begin());
  if (stored->title != parsed.title) feeds_.edit()[storedIndex].title = parsed.title;
  notify(Field::feeds);

  const auto& entries = syncState_->document.entries;
  // Removing a subscription stamps a deletion for its feed key and, in the same capture, for
  // every article key it held. A new subscription to the same feed gets the same keys, so the
  // first merge of an add lets back the articles of a removal made here: the deletions this
  // machine stamped since it recorded that removal. One stamped before it was the user deleting
  // that article; one stamped elsewhere was another machine's, whatever its clock said.
  std::optional<Date> removedAt;
  if (kind == MergeKind::add) {
    const auto removal = syncState_->removedFeeds.find(LibrarySyncState::feedKey(into.url));
    if (removal != syncState_->removedFeeds.end()) removedAt = removal->second;
  }
  const auto removedHere = [&](const LibrarySyncEntry& entry) {
    return removedAt && entry.writer == syncState_->writer && !(entry.time < *removedAt);
  };

  // The list is changed where it stands, and only once something really changes: copied first
  // while a save still reads it, and left as it is (the same version, nothing to write) when the
  // feed brought nothing new.
  MergeIndex index(*articles_, into.id, parsed.articles);
  const std::size_t storedCount = articles_->size();
  const bool tracked = tracksSources();
  std::vector<Article>* working = nullptr;
  auto edit = [&]() -> std::vector<Article>& {
    if (!working) {
      working = &articles_.edit();
      working->reserve(working->size() + parsed.articles.size());
      index.rebind(*working);
    }
    return *working;
  };
  bool contentsChanged = false;
  std::string entryKey;

  for (const Article& article : parsed.articles) {
    if (deletedArticleIDs_->contains(article.id)) continue;
    entryKey = LibrarySyncState::kArticlePrefix;
    entryKey += LibrarySyncState::articleKey(article, into);
    if (auto entry = entries.find(entryKey); entry != entries.end() && entry->second.isDeletion()) {
      if (!removedHere(entry->second)) continue;
    }
    if (const auto position = index.find(article)) {
      // The stored article keeps its id and its flags; the rest is the feed's now.
      const Article& match = (*articles_)[*position];
      // Equal text is an equal digest: only a changed body drops the extracted content.
      const bool bodyChanged = !(match.html == article.html);
      const bool restChanged = !(match.feedID == article.feedID && match.title == article.title &&
                                 match.url == article.url && match.date == article.date &&
                                 match.keyIdentity == article.keyIdentity);
      if (!bodyChanged && !restChanged) continue;
      if (bodyChanged && contents_->contains(match.id)) {
        contents_.edit().erase(match.id);
        contentsChanged = true;
      }
      Article& changed = edit()[*position];
      index.remove(changed, *position);
      if (tracked) sources_.remove(changed);
      if (bodyChanged) changed.html = article.html;
      changed.feedID = article.feedID;
      changed.title = article.title;
      changed.url = article.url;
      changed.date = article.date;
      changed.keyIdentity = article.keyIdentity;
      index.add(changed, *position);
      if (tracked) sources_.add(changed);
    } else {
      std::vector<Article>& list = edit();
      list.push_back(article);
      index.add(list.back(), list.size() - 1);
      if (tracked) sources_.add(article);
    }
  }

  // Newest first; undated articles after every dated one; ties keep their order. The stored
  // articles are nearly always in order already: then only the new ones are sorted and merged in,
  // which gives what sorting the whole list would.
  const auto newerFirst = [](const Article& a, const Article& b) {
    if (!b.date) return a.date.has_value();
    if (!a.date) return false;
    return *a.date > *b.date;
  };
  const auto oldEnd = articles_->begin() + static_cast<std::ptrdiff_t>(storedCount);
  if (!std::is_sorted(articles_->begin(), oldEnd, newerFirst)) {
    std::vector<Article>& list = edit();
    std::stable_sort(list.begin(), list.end(), newerFirst);
  } else if (!std::is_sorted(oldEnd - (storedCount > 0 ? 1 : 0), articles_->end(), newerFirst)) {
    std::vector<Article>& list = edit();
    const auto middle = list.begin() + static_cast<std::ptrdiff_t>(storedCount);
    std::stable_sort(middle, list.end(), newerFirst);
    std::inplace_merge(list.begin(), middle, list.end(), newerFirst);
  }
  if (tracked) sources_.advanceTo(articles_.version());
  if (contentsChanged) notify(Field::contents);
  if (working) notify(Field::articles);
  save();
}

}  // namespace vennic
