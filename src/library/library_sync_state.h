#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <simdjson.h>

#include "library/article.h"
#include "library/feed.h"
#include "library/library_sync_document.h"
#include "platform/date.h"
#include "platform/json_error.h"
#include "platform/json_writer.h"
#include "platform/result.h"
#include "platform/shared_text.h"
#include "platform/url.h"

namespace vennic {

// The sync bookkeeping of one library, kept in the library file under "syncState": this machine's
// entry document, the projection of the library at the last capture (the baseline), this
// installation's writer id, the account the library is bound to and when this machine removed
// subscriptions. In JSON: {"baseline": {key: Base64}, "directoryAccountID": text (left out when
// none), "document": LibrarySyncDocument, "removedFeeds": {feed key: time} (left out when empty),
// "writer": text}.
//
// Keys are a prefix ("feed:", "article:", "read:", "star:", "later:") and a 64-digit digest.
// Values are compact JSON with sorted keys, compared byte for byte with what other machines hold.
//
// Copies share a cache of each article's encoded value and keys (see capture); the cache is guarded,
// so a copy may be captured on another thread.
struct LibrarySyncState {
  using Values = LibrarySyncMap<SharedText>;

  static constexpr std::string_view kFeedPrefix = "feed:";
  static constexpr std::string_view kArticlePrefix = "article:";
  static constexpr std::string_view kReadPrefix = "read:";
  static constexpr std::string_view kStarPrefix = "star:";
  static constexpr std::string_view kLaterPrefix = "later:";
  // Who stamps a key the first time, so that two machines holding the same thing agree.
  static constexpr std::string_view kBaselineWriter = "baseline";
  // A subscription's and an article's local ids never leave the machine.
  static constexpr std::string_view kZeroUuid = "00000000-0000-0000-0000-000000000000";

  LibrarySyncDocument document;
  std::string writer;
  std::optional<std::string> directoryAccountID;
  // When the capture stamped the removal of a subscription here, by its feed key, for as long as
  // the subscription stays away. Every deletion that removal stamped carries this writer and a time
  // no earlier than this, which tells them from deletions made before it or on other machines.
  // Bookkeeping of this machine only: it is kept in the library file, never in an entry document.
  std::map<std::string, Date> removedFeeds;

  // A version-1 document without entries, an empty baseline, a new random writer id, no account.
  static LibrarySyncState fresh();

  // The identity of a subscription on every machine: the digest of its address with the fragment
  // dropped, the host lower-cased and the slashes at either end removed.
  static std::string feedKey(const Url& url);
  // The identity of an article on every machine: the digest of its subscription's feed key, "|",
  // and its identity text.
  static std::string articleKey(const Article& article, const Feed& feed);
  // The same, for a subscription whose feed key is known.
  static std::string articleKey(const Article& article, std::string_view feedKey);
  // The text that identifies an article within its subscription (the part after the feed key):
  // its key identity when it has one (the parser gives one where the rest would not tell it
  // from another item of its feed), else its link, else its title, "|" and its date in seconds
  // since 1970.
  static std::string articleIdentity(const Article& article);

  // The synced part of the library as key to value bytes. An article whose subscription is missing
  // gives nothing; when two subscriptions share an id the first wins; a later item with the same key
  // replaces the value of an earlier one.
  static Values projection(const std::vector<Feed>& feeds, const std::vector<Article>& articles);

  // Stamps every key whose value differs from the baseline (a key that left the projection as a
  // deletion) into the document and makes the projection the new baseline. A key's first stamp is
  // by "baseline" at the 1970 epoch (one second later for a value of true); later stamps are by
  // `writer`, at `now` but always after the key's previous stamp. True when anything was stamped.
  //
  // Only articles that changed since the last capture (or whose subscription's address changed)
  // are encoded again: the cost of an unchanged library is a few look-ups per article.
  bool capture(const std::vector<Feed>& feeds, const std::vector<Article>& articles, Date now);

  // What a caller that captures the same library again and again knows of its article list: a name
  // for the list it hands in now (any number unique in the process, 0 for none) and, when it can
  // tell, how that list came from the one of its last capture (`since`, that list's name): the
  // articles at the positions `removed` (ascending, in that list) are gone, the others are the same
  // articles in the same order with at most other flags. The capture then lines the two lists up
  // by those positions instead of comparing every article with what it was made from.
  struct ListChanges {
    std::uint64_t list = 0;
    std::uint64_t since = 0;  // 0: nothing known
    std::vector<std::size_t> removed;
  };
  bool capture(const std::vector<Feed>& feeds, const std::vector<Article>& articles, Date now,
               const ListChanges& changes);

  // Makes the projection of the library the baseline without stamping anything, as capture does
  // but with the document left alone: the sync import's last step, once it has rebuilt the library
  // from a merged document. Takes the same short cuts as capture.
  void rebaseline(const std::vector<Feed>& feeds, const std::vector<Article>& articles);

  // The projection of the library at the last capture, or as the sync import last set it.
  const Values& baseline() const { return baseline_; }
  void setBaseline(Values baseline);

  // Empties the document and the baseline as LibrarySyncMap::releaseInto does.
  void releaseInto(std::vector<std::shared_ptr<const void>>& out) {
    document.entries.releaseInto(out);
    baseline_.releaseInto(out);
    baselineVersion_ = 0;  // what the projection cache remembers no longer describes this baseline
  }

  void encodeJson(JsonWriter& writer) const;
  // Entries of the document stamped after the year 9999 are left out, their keys added to
  // `ignoredKeys` when given (see LibrarySyncDocument::decodeJson).
  static Result<LibrarySyncState, JsonError> decodeJson(simdjson::dom::element element,
                                                        std::vector<std::string>* ignoredKeys = nullptr);

  struct ProjectionCache;

 private:
  void stamp(std::string_view key, const std::optional<SharedText>& value, Date now);
  bool captureWhole(const std::vector<Feed>& feeds, const std::vector<Article>& articles, Date now);
  std::optional<bool> captureChanges(const std::vector<Feed>& feeds, const std::vector<Article>& articles,
                                     Date now, const ListChanges& changes);
  struct ChangeCapture;  // captureChanges in its steps
  void renewBaselineVersion();

  Values baseline_;
  bool stamping_ = true;  // false while rebaseline() runs
  // Changes whenever the baseline changes; copies keep it, so the cache can tell whether what it
  // remembers of the last capture is this state's baseline.
  std::uint64_t baselineVersion_ = 0;
  std::shared_ptr<ProjectionCache> cache_;
};

}  // namespace vennic
