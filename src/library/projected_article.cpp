/*
 * Builds the keys and values under which feeds and articles enter the sync projection.
 * ProjectedArticle::of() works out an article's digest once, encodes the value with it and puts it
 * behind four prefixes. Flags stay out of that value, so marking an article read only changes
 * which shared flag buffer its entry points at.
 */
#include "library/projected_article.h"

#include "library/library_json.h"
#include "library/library_sync_state.h"
#include "library/synced_article.h"
#include "platform/json_writer.h"
#include "platform/uuid.h"

namespace vennic {

namespace {

const Uuid& zeroUuid() {
  static const Uuid kZero = *Uuid::parse(LibrarySyncState::kZeroUuid);
  return kZero;
}

}  // namespace

const SharedText& syncedFlag(bool flag) {
  // Statics keep one address for the whole run, so a projection view may store pointers to them.
  static const SharedText kTrue("true");
  static const SharedText kFalse("false");
  return flag ? kTrue : kFalse;
}

SharedText syncedFeedValue(const Feed& feed) {
  Feed copy = feed;
  copy.id = zeroUuid();
  JsonWriter writer(JsonWriter::Style::compact, true);
  LibraryJson::write(writer, copy);
  return SharedText(writer.take());
}

std::string syncKey(std::string_view prefix, std::string_view digest) {
  std::string out;
  out.reserve(prefix.size() + digest.size());
  out += prefix;
  out += digest;
  return out;
}

ProjectedArticle ProjectedArticle::of(const Article& article, const Feed& feed, std::string_view feedKey) {
  ProjectedArticle out;
  // These copies are what madeFrom() compares later: a field that shapes the value or the keys
  // must be kept here and compared there, or a stale value would be reused.
  out.title = article.title;
  out.keyIdentity = article.keyIdentity;
  out.url = article.url;
  out.date = article.date;
  out.html = article.html;
  out.feedUrl = feed.url.text();

  const std::string key = LibrarySyncState::articleKey(article, feedKey);
  out.value = SharedText(SyncedArticle::value(article, key, feedKey));

  out.articleKey = syncKey(LibrarySyncState::kArticlePrefix, key);
  out.readKey = syncKey(LibrarySyncState::kReadPrefix, key);
  out.starKey = syncKey(LibrarySyncState::kStarPrefix, key);
  out.laterKey = syncKey(LibrarySyncState::kLaterPrefix, key);
  return out;
}

}  // namespace vennic
