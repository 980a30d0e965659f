/*
 * Turns library records into JSON and back. On the way out, each write overload emits one record
 * through the caller's writer, and the snapshot overload goes through LibraryDocumentWriter, which
 * calls back into the record overloads. On the way in, decodeSnapshot parses the text and
 * readSnapshot walks the tree, passing a JsonPath down for error reports; the first error ends the
 * read, and no partial snapshot is returned. The keys are plain literals on both sides, so a key
 * changed in a writer must be changed in its reader too.
 */
#include "library/library_json.h"

#include <glib.h>

#include <algorithm>
#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

#include "library/library_document_writer.h"

namespace vennic {

using simdjson::dom::element;

// ---- writing, members in field order ----

void LibraryJson::write(JsonWriter& writer, const Feed& feed) {
  writer.beginObject();
  writer.key("id");
  writer.string(feed.id.text());
  writer.key("url");
  writer.string(feed.url.text());
  writer.key("title");
  writer.string(feed.title);
  // readFeed passes this text to fromRaw, and a text fromRaw does not know fails the read of the
  // whole library, so a raw value already in files cannot simply be renamed.
  writer.key("policy");
  writer.string(translation_policy::rawValue(feed.policy));
  writer.endObject();
}

// Keeps the keys in ascending byte order by hand, so a new field must go in at its sorted place:
// isRead comes before isReadLater as its prefix, and isReadLater before isStarred because R sorts
// before S. When `shown` is given, its two ids stand in for the article's own.
void LibraryJson::writeInKeyOrder(JsonWriter& writer, const Article& article, const std::optional<Shown>& shown) {
  writer.beginObject();
  if (article.date) {
    writer.key("date");
    writer.number(article.date->sinceReferenceDate);
  }
  writer.key("feedID");
  writer.string(shown ? shown->feedID : std::string_view(article.feedID.text()));
  writer.key("html");
  writer.string(article.html.view());
  writer.key("id");
  writer.string(shown ? shown->id : std::string_view(article.id));
  writer.key("isRead");
  // With `shown` the three flags are false whatever the article holds, so articles that differ
  // only in ids and flags give the same bytes for the same `shown`.
  writer.boolean(!shown && article.isRead);
  writer.key("isReadLater");
  writer.boolean(!shown && article.isReadLater);
  writer.key("isStarred");
  writer.boolean(!shown && article.isStarred);
  if (article.keyIdentity) {
    writer.key("keyIdentity");
    writer.string(*article.keyIdentity);
  }
  writer.key("title");
  writer.string(article.title);
  if (article.url) {
    writer.key("url");
    writer.string(article.url->text());
  }
  writer.endObject();
}

void LibraryJson::write(JsonWriter& writer, const Article& article) {
  // Both forms must carry the same fields: one added below has to be added to writeInKeyOrder as
  // well, or sorted output would lack it.
  if (writer.sortsKeys()) {
    writeInKeyOrder(writer, article);
    return;
  }
  writer.beginObject();
  writer.key("id");
  writer.string(article.id);
  writer.key("feedID");
  writer.string(article.feedID.text());
  writer.key("title");
  writer.string(article.title);
  // An unset address or date leaves its key out instead of writing null; readArticle asks for both
  // as optional members.
  if (article.url) {
    writer.key("url");
    writer.string(article.url->text());
  }
  if (article.date) {
    writer.key("date");
    writer.number(article.date->sinceReferenceDate);
  }
  writer.key("html");
  writer.string(article.html.view());
  // The flags are always written, so equal articles always carry the same keys.
  writer.key("isRead");
  writer.boolean(article.isRead);
  writer.key("isStarred");
  writer.boolean(article.isStarred);
  writer.key("isReadLater");
  writer.boolean(article.isReadLater);
  // Only where the address would not do: every other article keeps its bytes.
  if (article.keyIdentity) {
    writer.key("keyIdentity");
    writer.string(*article.keyIdentity);
  }
  writer.endObject();
}

void LibraryJson::write(JsonWriter& writer, const ContentBlock& block) {
  writer.beginObject();
  writer.key("id");
  writer.string(block.id);
  writer.key("kind");
  writer.string(block.kind);
  writer.key("text");
  writer.string(block.text);
  writer.key("html");
  writer.string(block.html.view());
  if (block.imageURL) {
    writer.key("imageURL");
    writer.string(*block.imageURL);
  }
  writer.endObject();
}

void LibraryJson::write(JsonWriter& writer, const CachedContent& content) {
  writer.beginObject();
  writer.key("version");
  writer.string(content.version);
  writer.key("blocks");
  writer.beginArray();
  for (const ContentBlock& block : content.blocks) write(writer, block);
  writer.endArray();
  writer.endObject();
}

void LibraryJson::write(JsonWriter& writer, const ReadingProgress& progress) {
  writer.beginObject();
  if (progress.anchor) {
    writer.key("anchor");
    writer.string(*progress.anchor);
  }
  writer.key("offset");
  writer.number(progress.offset);
  writer.key("fraction");
  writer.number(progress.fraction);
  if (progress.mode) {
    writer.key("mode");
    writer.string(*progress.mode);
  }
  writer.endObject();
}

void LibraryJson::write(JsonWriter& writer, const LibrarySnapshot& snapshot) {
  LibraryDocumentWriter document(writer);
  document.feeds(snapshot.feeds);
  document.articles(snapshot.articles);
  document.contents(snapshot.contents);
  document.translations(snapshot.translations);
  // These three are left out when unset, not written empty. readSnapshot then leaves them unset
  // again, so "not held" stays distinct from "held but empty" across a round trip.
  if (snapshot.deletedArticleIDs) document.deletedArticleIDs(*snapshot.deletedArticleIDs);
  if (snapshot.readingProgress) document.readingProgress(*snapshot.readingProgress);
  if (snapshot.syncState) document.syncState(*snapshot.syncState);
  document.end();
}

std::string LibraryJson::encode(const LibrarySnapshot& snapshot, JsonWriter::Style style, bool sortKeys) {
  // A close guess of the size: texts grow a little when escaped ("/" in every closing tag).
  std::size_t estimate = 1024;
  // The fixed 320 leaves room for keys, punctuation, ids, address, date and flags. An article with
  // 8000 bytes of HTML and an 80-byte title counts 8000 + 1000 + 80 + 320 = 9400.
  for (const Article& article : snapshot.articles) {
    estimate += article.html.size() + article.html.size() / 8 + article.title.size() + 320;
  }
  for (const auto& [id, content] : snapshot.contents) {
    estimate += id.size() + content.version.size() + 32;
    for (const ContentBlock& block : content.blocks) {
      estimate += block.text.size() + block.html.size() + block.html.size() / 8 + 96;
    }
  }
  for (const auto& [key, text] : snapshot.translations) estimate += key.size() + text.size() + 8;
  estimate += snapshot.feeds.size() * 256;
  // Deleted ids and reading positions get a flat amount per entry, which spares a walk over them.
  if (snapshot.deletedArticleIDs) estimate += snapshot.deletedArticleIDs->size() * 70;
  if (snapshot.readingProgress) estimate += snapshot.readingProgress->size() * 160;
  // The sync state is not part of the estimate, so a snapshot with a large one can outgrow the
  // reservation; that affects only memory use, not the text produced.
  JsonWriter writer(style, sortKeys);
  writer.reserve(estimate);
  write(writer, snapshot);
  return writer.take();
}

// ---- reading ----

Result<Feed, JsonError> LibraryJson::readFeed(element value, const JsonPath& path) {
  auto fields = JsonObject::from(value, path);
  if (!fields) return fields.error();
  auto id = fields->requiredUuid("id");
  auto url = fields->requiredUrl("url");
  auto title = fields->requiredString("title");
  auto policyText = fields->requiredString("policy");
  // The values above may be dereferenced only after this check, which covers all of them at once.
  // The other readers here follow the same pattern.
  if (fields->failed()) return fields->takeError();
  std::optional<TranslationPolicy> policy = translation_policy::fromRaw(*policyText);
  // Reported at the policy member, not at the feed, so the message points to the exact value.
  if (!policy) return path.member("policy").error("not one of automatic, always, disabled");
  return Feed{*id, *url, std::string(*title), *policy};
}

// Runs on several threads at once when readArticles splits a large library, so it must not touch
// shared mutable state.
Result<Article, JsonError> LibraryJson::readArticle(element value, const JsonPath& path) {
  auto fields = JsonObject::from(value, path);
  if (!fields) return fields.error();
  auto id = fields->requiredString("id");
  auto feedID = fields->requiredUuid("feedID");
  auto title = fields->requiredString("title");
  auto url = fields->optionalUrl("url");
  auto date = fields->optionalDate("date");
  auto html = fields->requiredString("html");
  // A missing flag reads as false. Since the writer puts out all three flags, such an article
  // gains the keys when it is next written.
  auto isRead = fields->optionalBool("isRead");
  auto isStarred = fields->optionalBool("isStarred");
  auto isReadLater = fields->optionalBool("isReadLater");
  auto keyIdentity = fields->optionalString("keyIdentity");
  if (fields->failed()) return fields->takeError();
  // The values are matched by position, with three booleans in a row: a swap among the flags would
  // still compile and would silently exchange them.
  return Article{std::string(*id), *feedID, std::string(*title), std::move(url), date,
                 SharedText(*html), isRead.value_or(false), isStarred.value_or(false),
                 isReadLater.value_or(false),
                 keyIdentity ? std::optional<std::string>(std::string(*keyIdentity)) : std::nullopt};
}

Result<ContentBlock, JsonError> LibraryJson::readContentBlock(element value, const JsonPath& path) {
  auto fields = JsonObject::from(value, path);
  if (!fields) return fields.error();
  auto id = fields->requiredString("id");
  auto kind = fields->requiredString("kind");
  auto text = fields->requiredString("text");
  auto html = fields->requiredString("html");
  auto imageURL = fields->optionalString("imageURL");
  if (fields->failed()) return fields->takeError();
  std::optional<std::string> image;
  if (imageURL) image = std::string(*imageURL);
  return ContentBlock{std::string(*id), std::string(*kind), std::string(*text), SharedText(*html),
                      std::move(image)};
}

Result<CachedContent, JsonError> LibraryJson::readCachedContent(element value, const JsonPath& path) {
  auto fields = JsonObject::from(value, path);
  if (!fields) return fields.error();
  auto version = fields->requiredString("version");
  auto blocks = fields->requiredArray("blocks");
  if (fields->failed()) return fields->takeError();
  CachedContent content{std::string(*version), {}};
  content.blocks.reserve(blocks->size());
  const JsonPath blocksPath = path.member("blocks");
  std::size_t index = 0;
  for (element item : *blocks) {
    const JsonPath itemPath = blocksPath.element(index++);
    auto block = readContentBlock(item, itemPath);
    // One bad block fails the whole content, and through readMap and readSnapshot the whole file;
    // nothing is skipped.
    if (!block) return block.error();
    content.blocks.push_back(std::move(block).value());
  }
  return content;
}

Result<ReadingProgress, JsonError> LibraryJson::readReadingProgress(element value, const JsonPath& path) {
  auto fields = JsonObject::from(value, path);
  if (!fields) return fields.error();
  // Anchor and mode stay unset when their keys are missing, which is how the writer records their
  // absence; the two numbers are always written and so are required.
  auto anchor = fields->optionalString("anchor");
  auto offset = fields->requiredNumber("offset");
  auto fraction = fields->requiredNumber("fraction");
  auto mode = fields->optionalString("mode");
  if (fields->failed()) return fields->takeError();
  ReadingProgress progress;
  if (anchor) progress.anchor = std::string(*anchor);
  progress.offset = *offset;
  progress.fraction = *fraction;
  if (mode) progress.mode = std::string(*mode);
  return progress;
}

namespace {

// Reads every value of a JSON object into a map with `read`, failing at the first bad value.
template <typename Map, typename Read>
std::optional<JsonError> readMap(simdjson::dom::object object, const JsonPath& path, Map& out, Read read) {
  for (auto [key, value] : object) {
    const JsonPath valuePath = path.member(key);
    auto item = read(value, valuePath);
    // Entries read before the bad one remain in `out`; the callers return the error and discard
    // the map with it.
    if (!item) return std::move(item).error();
    // A key written twice keeps its last value, as the platform decoder does.
    out.insert_or_assign(std::string(key), std::move(item).value());
  }
  // No value means success, here and in readArticles: the reverse of a Result, where a value is
  // the success.
  return std::nullopt;
}

// Reading an article is mostly copying its HTML into memory of its own, and touching that fresh
// memory the first time costs as much again as the copy; a large library is read on a few threads
// so that those costs are paid side by side. The error is the first one in the array's order, as
// reading one by one would give.
constexpr std::size_t kArticlesPerReader = 1024;
constexpr std::size_t kMaxReaders = 8;

std::optional<JsonError> readArticles(simdjson::dom::array items, const JsonPath& path, std::vector<Article>& out) {
  // A simdjson array can only be walked from its start, so the elements (small handles, not copies
  // of the data) are collected first to let each reader begin at its own index.
  std::vector<element> elements;
  elements.reserve(items.size());
  for (element item : items) elements.push_back(item);
  // Counted from the vector because simdjson caps an array's size() at 0xFFFFFF; above, that value
  // serves only as a reservation.
  const std::size_t count = elements.size();
  auto readRange = [&](std::size_t begin, std::size_t end, std::vector<Article>& into) -> std::optional<JsonError> {
    into.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
      // `i` is the position in the whole array, not in the range, so an error path is the same
      // however the work was split.
      const JsonPath itemPath = path.element(i);
      auto article = LibraryJson::readArticle(elements[i], itemPath);
      if (!article) return std::move(article).error();
      into.push_back(std::move(article).value());
    }
    return std::nullopt;
  };

  // hardware_concurrency may return 0 when the number is unknown; that counts as one core.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t readers = std::min({kMaxReaders, cores, count / kArticlesPerReader});
  // Fewer than 2048 articles end here. The test also guards the division below, as fewer than 1024
  // articles give zero readers.
  if (readers <= 1) return readRange(0, count, out);
  // Rounded up so that the ranges cover everything. With 5001 articles and at least 4 cores there
  // are 4 readers and a share of 1251: ranges start at 0, 1251, 2502 and 3753, and the end, 4 *
  // 1251 = 5004, is cut to 5001 by `begin`.
  const std::size_t share = (count + readers - 1) / readers;
  auto begin = [&](std::size_t r) { return std::min(count, r * share); };
  // Both vectors get their full size before a thread starts and are not resized afterwards. Each
  // range writes only its own slot, so no lock is needed.
  std::vector<std::vector<Article>> parts(readers);
  std::vector<std::optional<JsonError>> errors(readers);
  std::vector<std::thread> threads;
  threads.reserve(readers - 1);
  std::size_t started = 1;  // range 0 is this thread's
  for (; started < readers; ++started) {
    try {
      // `r` is a copy because the loop goes on changing `started`; everything else is captured by
      // reference and must outlive the threads, which the joins below provide for.
      threads.emplace_back([&, r = started] { errors[r] = readRange(begin(r), begin(r + 1), parts[r]); });
    } catch (const std::system_error&) {
      break;  // no thread to be had: this thread reads the rest
    }
  }
  errors[0] = readRange(0, begin(1), parts[0]);
  // Empty when every thread started. If the second of three threads could not be created,
  // `started` is 2, and ranges 2 and 3 are read here.
  for (std::size_t r = started; r < readers; ++r) errors[r] = readRange(begin(r), begin(r + 1), parts[r]);
  // Errors and parts may be looked at only after the joins, since the threads write to them until
  // then.
  for (std::thread& thread : threads) thread.join();
  // Each range stops at its own first bad article, so the first error in range order is the one
  // with the lowest index, even if a later range failed sooner.
  for (std::optional<JsonError>& error : errors) {
    if (error) return std::move(error);
  }
  out.reserve(count);
  // Joining the parts in range order restores the order of the array.
  for (std::vector<Article>& part : parts) std::move(part.begin(), part.end(), std::back_inserter(out));
  return std::nullopt;
}

// Gives readMap a reader whose result owns its text, as the translations map needs.
Result<std::string, JsonError> readString(element value, const JsonPath& path) {
  auto text = JsonReader::string(value, path);
  if (!text) return text.error();
  return std::string(*text);
}

}  // namespace

Result<LibrarySnapshot, JsonError> LibraryJson::readSnapshot(element value, const JsonPath& path) {
  auto fields = JsonObject::from(value, path);
  if (!fields) return fields.error();
  auto feeds = fields->requiredArray("feeds");
  auto articles = fields->requiredArray("articles");
  auto contents = fields->requiredObject("contents");
  auto translations = fields->requiredObject("translations");
  auto deleted = fields->optionalArray("deletedArticleIDs");
  auto progress = fields->optionalObject("readingProgress");
  auto syncState = fields->optional("syncState");
  // Checked before any record is read, so a file lacking a required member fails without the cost
  // of copying its articles.
  if (fields->failed()) return fields->takeError();

  LibrarySnapshot snapshot;
  {
    const JsonPath feedsPath = path.member("feeds");
    snapshot.feeds.reserve(feeds->size());
    std::size_t index = 0;
    for (element item : *feeds) {
      const JsonPath itemPath = feedsPath.element(index++);
      auto feed = readFeed(item, itemPath);
      if (!feed) return feed.error();
      snapshot.feeds.push_back(std::move(feed).value());
    }
  }
  if (auto error = readArticles(*articles, path.member("articles"), snapshot.articles)) return *error;
  if (auto error = readMap(*contents, path.member("contents"), snapshot.contents, &readCachedContent)) {
    return *error;
  }
  if (auto error = readMap(*translations, path.member("translations"), snapshot.translations, &readString)) {
    return *error;
  }
  if (deleted) {
    const JsonPath deletedPath = path.member("deletedArticleIDs");
    // An id listed twice is kept once. An empty array still sets the member, to an empty set.
    std::set<std::string> ids;
    std::size_t index = 0;
    for (element item : *deleted) {
      const JsonPath itemPath = deletedPath.element(index++);
      auto id = JsonReader::string(item, itemPath);
      if (!id) return id.error();
      ids.emplace(*id);
    }
    snapshot.deletedArticleIDs = std::move(ids);
  }
  if (progress) {
    std::map<std::string, ReadingProgress> positions;
    if (auto error = readMap(*progress, path.member("readingProgress"), positions, &readReadingProgress)) {
      return *error;
    }
    snapshot.readingProgress = std::move(positions);
  }
  if (syncState) {
    // Keys collected here do not fail the read: each is logged, and the decoded state is used.
    std::vector<std::string> ignored;
    auto state = LibrarySyncState::decodeJson(*syncState, &ignored);
    if (!state) return state.error();
    for (const std::string& key : ignored) {
      g_warning("Ignored the sync entry %s of the library file: it is stamped after the year 9999", key.c_str());
    }
    snapshot.syncState = std::move(state).value();
  }
  return snapshot;
}

// ---- the whole file ----

Result<LibrarySnapshot, JsonError> LibraryJson::decodeSnapshot(std::string_view json) {
  // The parser owns the tree that the elements refer to and is gone on return, so the readers must
  // copy every text they keep. LibraryFile::read also frees the JSON text right after this call.
  simdjson::dom::parser parser;
  auto root = JsonReader::parse(parser, json);
  if (!root) return root.error();
  return readSnapshot(*root, JsonPath{});
}

}  // namespace vennic
