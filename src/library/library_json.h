#pragma once

#include <simdjson.h>

#include <optional>
#include <string>
#include <string_view>

#include "library/article.h"
#include "library/cached_content.h"
#include "library/content_block.h"
#include "library/feed.h"
#include "library/library_snapshot.h"
#include "library/reading_progress.h"
#include "platform/json_error.h"
#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "platform/result.h"

namespace vennic {

// The JSON form of the library records: keys are the field names; optional members are left out
// when none and read as none when absent or null (an article's flags as false); a missing or null
// required key, a wrong type, a malformed UUID or URL or an unknown policy fails the whole
// document; dates are seconds since 2001-01-01. Unknown keys are ignored.
//
// Members are written in field order; a writer made with sortKeys puts them in key order, which
// is how sync values get their byte-exact form. Every decode error names the path of the value
// ("articles[3].html: missing").
class LibraryJson {
 public:
  LibraryJson() = delete;

  static void write(JsonWriter& writer, const Feed& feed);
  static void write(JsonWriter& writer, const Article& article);
  // The members of an article in key order, the order a sorting writer puts them in, written so by
  // any writer (large records then need no reordering). `shown` gives the id and subscription id
  // to write in place of the article's own, and then the flags are written false: the article as a
  // sync value shows it to other machines.
  struct Shown {
    std::string_view id;
    std::string_view feedID;
  };
  static void writeInKeyOrder(JsonWriter& writer, const Article& article,
                              const std::optional<Shown>& shown = std::nullopt);
  static void write(JsonWriter& writer, const ContentBlock& block);
  static void write(JsonWriter& writer, const CachedContent& content);
  static void write(JsonWriter& writer, const ReadingProgress& progress);
  // Writes every member that is present; the store fills all seven.
  static void write(JsonWriter& writer, const LibrarySnapshot& snapshot);

  // One record as a whole document.
  template <typename Record>
  static std::string encode(const Record& record, JsonWriter::Style style = JsonWriter::Style::compact,
                            bool sortKeys = false) {
    JsonWriter writer(style, sortKeys);
    write(writer, record);
    return writer.take();
  }

  // The library file, written into a buffer sized for it up front (a 50 MB library would
  // otherwise be copied a dozen times while the buffer doubles).
  static std::string encode(const LibrarySnapshot& snapshot, JsonWriter::Style style = JsonWriter::Style::compact,
                            bool sortKeys = false);

  // Reads one record from a value inside a parsed document.
  static Result<Feed, JsonError> readFeed(simdjson::dom::element value, const JsonPath& path);
  static Result<Article, JsonError> readArticle(simdjson::dom::element value, const JsonPath& path);
  static Result<ContentBlock, JsonError> readContentBlock(simdjson::dom::element value, const JsonPath& path);
  static Result<CachedContent, JsonError> readCachedContent(simdjson::dom::element value, const JsonPath& path);
  static Result<ReadingProgress, JsonError> readReadingProgress(simdjson::dom::element value,
                                                                const JsonPath& path);
  static Result<LibrarySnapshot, JsonError> readSnapshot(simdjson::dom::element value, const JsonPath& path);

  // The library file. Safe on a worker thread (it uses its own parser).
  static Result<LibrarySnapshot, JsonError> decodeSnapshot(std::string_view json);
};

}  // namespace vennic
