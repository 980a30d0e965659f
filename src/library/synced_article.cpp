/*
 * Writes and reads the JSON value of an article's sync entry, in which machine-independent ids
 * replace the local ones.
 */
#include "library/synced_article.h"

#include "library/library_json.h"
#include "library/library_sync_state.h"

namespace vennic {

std::string SyncedArticle::value(const Article& article, std::string_view key, std::string_view feedKey) {
  // Given in key order, so the writer need not sort.
  JsonWriter writer;
  // An estimate made up front: html of 8000 bytes and a title of 40 reserve 8000 + 1000 + 40 + 320
  // = 9360.
  writer.reserve(article.html.size() + article.html.size() / 8 + article.title.size() + 320);
  writer.beginObject();
  // A member added later belongs at its sorted place; out of order, the bytes would no longer
  // match those of other machines.
  writer.key("article");
  LibraryJson::writeInKeyOrder(writer, article, LibraryJson::Shown{key, LibrarySyncState::kZeroUuid});
  writer.key("feedKey");
  writer.string(feedKey);
  writer.endObject();
  return writer.take();
}

Result<SyncedArticle, JsonError> SyncedArticle::decodeJson(simdjson::dom::element element,
                                                           const JsonPath& path) {
  auto fields = JsonObject::from(element, path);
  if (!fields) return std::move(fields).error();
  auto feedKey = fields->requiredString("feedKey");
  auto article = fields->required("article");
  // One check covers both fields; `feedKey` and `article` may be dereferenced only after it.
  if (fields->failed()) return fields->takeError();
  auto decoded = LibraryJson::readArticle(*article, path.member("article"));
  if (!decoded) return std::move(decoded).error();
  return SyncedArticle{std::string(*feedKey), std::move(decoded).value()};
}

}  // namespace vennic
