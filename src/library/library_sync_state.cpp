#include "library/library_sync_state.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <deque>
#include <mutex>

#include "library/digest.h"
#include "library/library_json.h"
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

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isSchemeChar(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (first) return false;
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The address text with the fragment removed and the host lower-cased, everything else as typed;
// none when the text does not split into scheme ":" hier-part.
std::optional<std::string> normalizedAddress(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!isSchemeChar(text[i], i == 0)) return std::nullopt;
  }
  std::string_view rest = text.substr(0, text.find('#'));
  std::string out(rest);
  if (rest.substr(colon + 1, 2) != "//") return out;

  const std::size_t authorityStart = colon + 3;
  std::size_t authorityEnd = rest.find_first_of("/?", authorityStart);
  if (authorityEnd == std::string_view::npos) authorityEnd = rest.size();
  const std::string_view authority = rest.substr(authorityStart, authorityEnd - authorityStart);
  const std::size_t at = authority.rfind('@');
  std::size_t hostStart = at == std::string_view::npos ? 0 : at + 1;
  std::size_t hostEnd;
  if (hostStart < authority.size() && authority[hostStart] == '[') {
    const std::size_t bracket = authority.find(']', hostStart);
    if (bracket == std::string_view::npos) return std::nullopt;
    hostEnd = bracket + 1;
  } else {
    hostEnd = authority.find(':', hostStart);
    if (hostEnd == std::string_view::npos) hostEnd = authority.size();
  }
  for (std::size_t i = hostStart; i < hostEnd; ++i) {
    char& c = out[authorityStart + i];
    c = lowerAscii(c);
  }
  return out;
}

std::string_view trimSlashes(std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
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

// The "article:" value: a SyncedArticle holding the article with the key as its id, the all-zero
// subscription id and no flags, written straight in sorted key order (the same bytes a sorted
// writer gives, without its buffering: this runs for every article when a library loads).
std::string encodeSyncedArticle(const Article& article, std::string_view key, std::string_view feedKey) {
  std::string out;
  out.reserve(article.html.size() + article.title.size() + 320);
  out += "{\"article\":{";
  if (article.date) {
    out += "\"date\":";
    JsonWriter::appendNumber(out, article.date->sinceReferenceDate);
    out += ',';
  }
  out += "\"feedID\":\"";
  out += LibrarySyncState::kZeroUuid;
  out += "\",\"html\":";
  JsonWriter::appendString(out, article.html.view());
  out += ",\"id\":";
  JsonWriter::appendString(out, key);
  out += ",\"isRead\":false,\"isReadLater\":false,\"isStarred\":false,\"title\":";
  JsonWriter::appendString(out, article.title);
  if (article.url) {
    out += ",\"url\":";
    JsonWriter::appendString(out, article.url->text());
  }
  out += "},\"feedKey\":";
  JsonWriter::appendString(out, feedKey);
  out += '}';
  return out;
}

// One article's projection as the cache keeps it: what it was made from, and what it gave.
struct ProjectedArticle {
  std::string title;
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
    return title == article.title && url == article.url && date == article.date && html == article.html;
  }
  bool madeFrom(const Article& article, const Feed& feed) const {
    return feedUrl == feed.url.text() && madeFrom(article);
  }
};

ProjectedArticle project(const Article& article, const Feed& feed, std::string_view feedKey) {
  ProjectedArticle out;
  out.title = article.title;
  out.url = article.url;
  out.date = article.date;
  out.html = article.html;
  out.feedUrl = feed.url.text();

  const std::string key = articleKeyWithFeedKey(article, feedKey);
  out.value = SharedText(encodeSyncedArticle(article, key, feedKey));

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
    for (const Article& article : articles) {
      auto feed = feedsByID.find(article.feedID);
      if (feed == feedsByID.end()) {
        slots.push_back(Slot{article.id, article.feedID, nullptr, flagsOf(article)});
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
  const std::optional<std::string> normalized = normalizedAddress(url.text());
  return digest(trimSlashes(normalized ? std::string_view(*normalized) : std::string_view(url.text())));
}

std::string LibrarySyncState::articleIdentity(const Article& article) {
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

// The usual capture after an edit: the same subscriptions at the same addresses, and the same
// articles in the same order with the same content, some of them gone or with other flags. Only
// what changed is looked up in the baseline. None when the lists changed in any other way, or the
// cache does not describe this state's baseline; the whole capture runs then.
std::optional<bool> LibrarySyncState::captureChanges(const std::vector<Feed>& feeds,
                                                     const std::vector<Article>& articles, Date now) {
  ProjectionCache& cache = *cache_;
  if (cache.baselineVersion != baselineVersion_ || baselineVersion_ == 0 || !cache.keysDistinct) {
    return std::nullopt;
  }
  if (feeds.size() != cache.lastFeeds.size()) return std::nullopt;
  bool feedsChanged = false;
  for (std::size_t i = 0; i < feeds.size(); ++i) {
    const Feed& last = cache.lastFeeds[i];
    if (feeds[i].id != last.id || feeds[i].url != last.url) return std::nullopt;
    feedsChanged |= feeds[i] != last;
  }

  // Line the articles up with the last capture's: each must be the next slot's article, or slots
  // in between were removed.
  std::vector<std::size_t> removed;
  std::vector<std::pair<std::size_t, std::size_t>> reflagged;  // slot, article
  const std::vector<Slot>& slots = cache.slots;
  std::size_t next = 0;
  auto matches = [&](const Slot& slot, const Article& article) {
    return slot.feedID == article.feedID && slot.id == article.id &&
           (!slot.projected || slot.projected->madeFrom(article));
  };
  for (std::size_t j = 0; j < articles.size(); ++j) {
    while (next < slots.size() && !matches(slots[next], articles[j])) removed.push_back(next++);
    if (next == slots.size()) return std::nullopt;
    if (slots[next].flags != flagsOf(articles[j])) reflagged.emplace_back(next, j);
    ++next;
  }
  while (next < slots.size()) removed.push_back(next++);

  bool changed = false;
  auto set = [&](std::string_view key, const SharedText& value) {
    auto old = baseline_.find(key);
    if (old != baseline_.end() && old->second == value) return;
    baseline_.insert_or_assign(std::string(key), value);
    stamp(key, value, now);
    changed = true;
  };

  if (feedsChanged) {
    // Same addresses, so the same keys; a later subscription with a key gives its value.
    std::unordered_map<std::string, SharedText> values;
    for (const Feed& feed : feeds) values.insert_or_assign(joined(kFeedPrefix, cache.feedKey(feed.url)), encodeFeed(feed));
    for (const auto& [key, value] : values) set(key, value);
  }
  for (std::size_t index : removed) {
    const ProjectedArticle* projected = slots[index].projected;
    if (!projected) continue;
    for (const std::string* key : {&projected->articleKey, &projected->readKey, &projected->starKey,
                                   &projected->laterKey}) {
      if (!baseline_.erase(*key)) continue;
      stamp(*key, std::nullopt, now);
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

  // Remember this capture as the last one.
  for (const auto& [slotIndex, articleIndex] : reflagged) cache.slots[slotIndex].flags = flagsOf(articles[articleIndex]);
  if (!removed.empty()) {
    std::vector<Slot> kept;
    kept.reserve(articles.size());
    std::size_t r = 0;
    for (std::size_t i = 0; i < cache.slots.size(); ++i) {
      if (r < removed.size() && removed[r] == i) {
        ++r;
        continue;
      }
      kept.push_back(std::move(cache.slots[i]));
    }
    cache.slots = std::move(kept);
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
  writer.beginObject();
  writer.key("baseline");
  writer.beginObject();
  for (const auto& [key, value] : baseline_) {
    writer.key(key);
    writer.string(Base64::encode(value.view()));
  }
  writer.endObject();
  if (directoryAccountID) {
    writer.key("directoryAccountID");
    writer.string(*directoryAccountID);
  }
  writer.key("document");
  document.encodeJson(writer);
  writer.key("writer");
  writer.string(this->writer);
  writer.endObject();
}

namespace {

void appendBase64String(std::string& out, std::string_view bytes) {
  out += '"';
  out += Base64::encode(bytes);
  out += '"';
}

}  // namespace

void LibrarySyncState::appendJson(std::string& out, const std::function<void(std::string&)>& flush,
                                  std::size_t chunkBytes) const {
  auto maybeFlush = [&] {
    if (out.size() >= chunkBytes) flush(out);
  };
  // The baseline and the document share the buffers of most values (an article's value is most of
  // the file): encode each of those once, and drop its text once both have it.
  constexpr std::size_t kRememberedBytes = 256;
  std::unordered_map<const char*, std::string> encoded;
  out += "{\"baseline\":{";
  bool first = true;
  for (const auto& [key, value] : baseline_) {
    if (!first) out += ',';
    first = false;
    JsonWriter::appendString(out, key);
    out += ':';
    if (value.size() >= kRememberedBytes) {
      const std::string& text = encoded[value.view().data()] = Base64::encode(value.view());
      out += '"';
      out += text;
      out += '"';
    } else {
      appendBase64String(out, value.view());
    }
    maybeFlush();
  }
  out += '}';
  if (directoryAccountID) {
    out += ",\"directoryAccountID\":";
    JsonWriter::appendString(out, *directoryAccountID);
  }
  out += ",\"document\":{\"entries\":{";
  first = true;
  for (const auto& [key, entry] : document.entries) {
    if (!first) out += ',';
    first = false;
    JsonWriter::appendString(out, key);
    out += ":{\"time\":";
    JsonWriter::appendNumber(out, entry.time.sinceReferenceDate);
    if (entry.value) {
      out += ",\"value\":";
      auto known = entry.value->size() >= kRememberedBytes ? encoded.find(entry.value->view().data())
                                                           : encoded.end();
      if (known != encoded.end()) {
        out += '"';
        out += known->second;
        out += '"';
        encoded.erase(known);
      } else {
        appendBase64String(out, entry.value->view());
      }
    }
    out += ",\"writer\":";
    JsonWriter::appendString(out, entry.writer);
    out += '}';
    maybeFlush();
  }
  out += "},\"version\":";
  out += std::to_string(document.version);
  out += "},\"writer\":";
  JsonWriter::appendString(out, writer);
  out += '}';
}

Result<LibrarySyncState, JsonError> LibrarySyncState::decodeJson(simdjson::dom::element element) {
  const JsonPath path("syncState");
  auto fields = JsonObject::from(element, path);
  if (!fields) return std::move(fields).error();
  auto document = fields->required("document");
  auto baseline = fields->requiredObject("baseline");
  auto writer = fields->requiredString("writer");
  auto account = fields->optionalString("directoryAccountID");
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
  auto decoded = LibrarySyncDocument::decodeJson(*document, path.member("document"), &known);
  if (!decoded) return std::move(decoded).error();
  state.document = std::move(decoded).value();
  state.writer = std::string(*writer);
  if (account) state.directoryAccountID = std::string(*account);
  return state;
}

}  // namespace vennic
