#pragma once

#include <string>
#include <string_view>

#include <simdjson.h>

#include "library/article.h"
#include "platform/json_error.h"
#include "platform/json_reader.h"
#include "platform/result.h"

namespace vennic {

// The value of an "article:" sync entry: the article as other machines see it (its id is the
// article key, its feedID the all-zero UUID, its flags false) and the feed key by which they find
// their own copy of its subscription. In JSON: {"article": Article, "feedKey": text}. No equality:
// entries compare the encoded bytes.
struct SyncedArticle {
  std::string feedKey;
  Article article;

  // The entry's value for `article`, whose article key is `key`: the compact JSON with sorted keys
  // that every machine compares byte for byte.
  static std::string value(const Article& article, std::string_view key, std::string_view feedKey);
  static Result<SyncedArticle, JsonError> decodeJson(simdjson::dom::element element,
                                                     const JsonPath& path);
};

}  // namespace vennic
