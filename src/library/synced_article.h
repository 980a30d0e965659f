#pragma once

#include <string>

#include <simdjson.h>

#include "library/article.h"
#include "platform/json_error.h"
#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "platform/result.h"

namespace vennic {

// The value of an "article:" sync entry: the article as other machines see it (its id is the
// article key, its feedID the all-zero UUID, its flags false) and the feed key by which they find
// their own copy of its subscription. In JSON: {"article": Article, "feedKey": text}. No equality:
// entries compare the encoded bytes.
struct SyncedArticle {
  std::string feedKey;
  Article article;

  void encodeJson(JsonWriter& writer) const;
  static Result<SyncedArticle, JsonError> decodeJson(simdjson::dom::element element,
                                                     const JsonPath& path);
};

}  // namespace vennic
