#pragma once

#include <simdjson.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/date.h"
#include "platform/json_error.h"
#include "platform/result.h"
#include "platform/url.h"
#include "platform/uuid.h"

namespace vennic {

// Where a value sits inside a document ("articles[3].html"). Paths are chained through their
// parents on the stack and spelled out only when an error names them, so decoding a large file
// builds no strings. A child must not outlive its parent: make children in the callee's frame.
class JsonPath {
 public:
  JsonPath() = default;  // the document itself
  explicit JsonPath(std::string_view rootName) : key_(rootName) {}  // a named root ("syncState")

  JsonPath member(std::string_view key) const { return JsonPath(this, key, kNoIndex); }
  JsonPath element(std::size_t index) const { return JsonPath(this, {}, index); }

  std::string text() const;  // empty for the unnamed document root
  // "path: what", or just "what" at the unnamed root.
  JsonError error(std::string_view what) const;

 private:
  static constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);
  JsonPath(const JsonPath* parent, std::string_view key, std::size_t index)
      : parent_(parent), key_(key), index_(index) {}
  const JsonPath* parent_ = nullptr;
  std::string_view key_;
  std::size_t index_ = kNoIndex;
};

// Entry to reading JSON. Every document is parsed by simdjson's DOM parser.
class JsonReader {
 public:
  JsonReader() = delete;

  // Parses `bytes` as one JSON document. The element lives until the parser parses again. Bytes
  // that are not UTF-8 are replaced with U+FFFD before parsing, so a file that picked up a bad
  // byte still loads and every string read from it is valid UTF-8 (simdjson refuses lone
  // surrogate escapes). Fails with "not valid JSON: ..." otherwise.
  static Result<simdjson::dom::element, JsonError> parse(simdjson::dom::parser& parser,
                                                         std::string_view bytes);

  // Typed reads of one value; the error names the path and what was expected.
  static Result<std::string_view, JsonError> string(simdjson::dom::element value, const JsonPath& path);
  static Result<double, JsonError> number(simdjson::dom::element value, const JsonPath& path);
  static Result<bool, JsonError> boolean(simdjson::dom::element value, const JsonPath& path);
  static Result<Uuid, JsonError> uuid(simdjson::dom::element value, const JsonPath& path);
  static Result<Url, JsonError> url(simdjson::dom::element value, const JsonPath& path);
  // Seconds since 2001-01-01 00:00:00 UTC.
  static Result<Date, JsonError> date(simdjson::dom::element value, const JsonPath& path);
  static Result<simdjson::dom::array, JsonError> array(simdjson::dom::element value, const JsonPath& path);
  static Result<simdjson::dom::object, JsonError> object(simdjson::dom::element value, const JsonPath& path);
};

// Reads the fields of one JSON object, the way record decoders do it: each read gives the value,
// or none; the first failure (a required key missing or null, a wrong type, a bad UUID or URL) is
// kept and later reads give none, so a decoder reads all its fields and checks failed() once:
//
//   auto fields = JsonObject::from(element, path);
//   if (!fields) return fields.error();
//   auto id = fields->requiredUuid("id");
//   auto url = fields->optionalUrl("url");
//   if (fields->failed()) return fields->takeError();
//
// Keys the record does not know are ignored. "Optional" reads give none for an absent or null key.
class JsonObject {
 public:
  static Result<JsonObject, JsonError> from(simdjson::dom::element value, const JsonPath& path);

  const JsonPath& path() const { return *path_; }
  simdjson::dom::object object() const { return object_; }

  std::optional<std::string_view> requiredString(std::string_view key);
  std::optional<std::string_view> optionalString(std::string_view key);
  std::optional<double> requiredNumber(std::string_view key);
  std::optional<double> optionalNumber(std::string_view key);
  std::optional<bool> optionalBool(std::string_view key);
  std::optional<Uuid> requiredUuid(std::string_view key);
  std::optional<Url> requiredUrl(std::string_view key);
  std::optional<Url> optionalUrl(std::string_view key);
  std::optional<Date> requiredDate(std::string_view key);
  std::optional<Date> optionalDate(std::string_view key);
  std::optional<simdjson::dom::array> requiredArray(std::string_view key);
  std::optional<simdjson::dom::array> optionalArray(std::string_view key);
  std::optional<simdjson::dom::object> requiredObject(std::string_view key);
  std::optional<simdjson::dom::object> optionalObject(std::string_view key);
  // The raw value, for members that a nested decoder reads.
  std::optional<simdjson::dom::element> required(std::string_view key);
  std::optional<simdjson::dom::element> optional(std::string_view key);

  // Records a failure of the member `key` (a nested decoder's error is kept as it is).
  void fail(std::string_view key, std::string_view what);
  void fail(JsonError error);
  bool failed() const { return error_.has_value(); }
  JsonError takeError();

 private:
  JsonObject(simdjson::dom::object object, const JsonPath& path) : object_(object), path_(&path) {}
  template <typename T, typename Read>
  std::optional<T> read(std::string_view key, bool isRequired, Read read);

  simdjson::dom::object object_;
  const JsonPath* path_;
  std::optional<JsonError> error_;
};

}  // namespace vennic
