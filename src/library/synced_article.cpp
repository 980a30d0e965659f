#include "library/synced_article.h"

#include "library/library_json.h"

namespace vennic {

void SyncedArticle::encodeJson(JsonWriter& writer) const {
  writer.beginObject();
  writer.key("article");
  LibraryJson::write(writer, article);
  writer.key("feedKey");
  writer.string(feedKey);
  writer.endObject();
}

Result<SyncedArticle, JsonError> SyncedArticle::decodeJson(simdjson::dom::element element,
                                                           const JsonPath& path) {
  auto fields = JsonObject::from(element, path);
  if (!fields) return std::move(fields).error();
  auto feedKey = fields->requiredString("feedKey");
  auto article = fields->required("article");
  if (fields->failed()) return fields->takeError();
  auto decoded = LibraryJson::readArticle(*article, path.member("article"));
  if (!decoded) return std::move(decoded).error();
  return SyncedArticle{std::string(*feedKey), std::move(decoded).value()};
}

}  // namespace vennic
