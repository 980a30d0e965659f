#include "platform/json_reader.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/huge_pages.h"

#include "platform/utf8.h"

namespace vennic {

using simdjson::dom::element;
using simdjson::dom::element_type;

std::string JsonPath::text() const {
  std::vector<const JsonPath*> chain;
  for (const JsonPath* p = this; p; p = p->parent_) chain.push_back(p);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const JsonPath& p = **it;
    if (p.index_ != kNoIndex) {
      out.append("[").append(std::to_string(p.index_)).append("]");
    } else if (!p.key_.empty()) {
      if (!out.empty()) out.push_back('.');
      out.append(p.key_);
    }
  }
  return out;
}

JsonError JsonPath::error(std::string_view what) const {
  std::string path = text();
  if (path.empty()) return JsonError{std::string(what)};
  return JsonError{path.append(": ").append(what)};
}

namespace {
constexpr std::size_t kLargeDocument = std::size_t{8} << 20;

// Whether the integer token `digits` ("-" and digits only) lies outside what simdjson reads as an
// integer: below the smallest signed or above the largest unsigned 64-bit value.
bool isBigInteger(std::string_view digits) {
  const char* end = digits.data() + digits.size();
  if (digits.starts_with('-')) {
    std::int64_t value = 0;
    return std::from_chars(digits.data(), end, value).ec == std::errc::result_out_of_range;
  }
  std::uint64_t value = 0;
  return std::from_chars(digits.data(), end, value).ec == std::errc::result_out_of_range;
}

// The writer prints large doubles in fixed notation (1e20 as 21 digits), which simdjson refuses as
// out of range. Gives the document with every such integer made a decimal ("...000.0"), which
// reads as the nearest double, as the platform decoder reads it; none when there is none, so a
// document that fails for another reason keeps its own error. Strings are passed over whole.
std::optional<std::string> withBigIntegersAsDecimals(std::string_view bytes) {
  std::string out;
  std::size_t copied = 0;
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const char c = bytes[i];
    if (c == '"') {
      for (++i; i < n && bytes[i] != '"'; ++i) {
        if (bytes[i] == '\\') ++i;
      }
      ++i;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) {
      ++i;
      continue;
    }
    // A number token runs to the next structural character or space.
    const std::size_t start = i;
    bool integral = true;
    for (; i < n; ++i) {
      const char d = bytes[i];
      if (d == '.' || d == 'e' || d == 'E' || d == '+') {
        integral = false;
      } else if (d != '-' && (d < '0' || d > '9')) {
        break;
      }
    }
    const std::string_view token = bytes.substr(start, i - start);
    if (!integral || !isBigInteger(token)) continue;
    out.append(bytes, copied, i - copied);
    out.append(".0");
    copied = i;
  }
  if (copied == 0) return std::nullopt;
  out.append(bytes, copied);
  return out;
}

}  // namespace

Result<element, JsonError> JsonReader::parse(simdjson::dom::parser& parser, std::string_view bytes) {
  // simdjson validates UTF-8 as it parses; only a document that fails for that reason is
  // repaired and parsed again. It copies the input into its own padded buffer, so the repaired
  // text may go once parsed.
  simdjson::simdjson_result<element> parsed;
  if (bytes.size() >= kLargeDocument) {
    // A padded copy of our own and the parser's string buffer, sized before the parse, so that
    // both can be backed by huge pages (see adviseHugePages). The document's allocate() and
    // string_buf are public members that simdjson documents as internal; this version's
    // layout (5/3 of the capacity, as document::allocate computes it) is what is advised.
    if (parser.doc.allocate(bytes.size()) == simdjson::SUCCESS) {
      adviseHugePages(parser.doc.string_buf.get(), 5 * bytes.size() / 3);
    }
    simdjson::padded_string padded(bytes.size());
    adviseHugePages(padded.data(), bytes.size());
    std::memcpy(padded.data(), bytes.data(), bytes.size());
    parsed = parser.parse(padded);
  } else {
    parsed = parser.parse(bytes.data(), bytes.size(), true);
  }
  std::string repaired;
  if (parsed.error() == simdjson::UTF8_ERROR) {
    repaired = Utf8::makeValid(bytes);
    parsed = parser.parse(repaired.data(), repaired.size(), true);
  }
  if (parsed.error() == simdjson::NUMBER_ERROR) {
    std::optional<std::string> widened = withBigIntegersAsDecimals(repaired.empty() ? bytes : repaired);
    if (widened) {
      repaired = std::move(*widened);
      parsed = parser.parse(repaired.data(), repaired.size(), true);
    }
  }
  if (parsed.error()) {
    return JsonError{std::string("not valid JSON: ") + simdjson::error_message(parsed.error())};
  }
  return parsed.value_unsafe();
}

Result<std::string_view, JsonError> JsonReader::string(element value, const JsonPath& path) {
  std::string_view text;
  if (value.get_string().get(text)) return path.error("expected a string");
  return text;
}

Result<double, JsonError> JsonReader::number(element value, const JsonPath& path) {
  // get_double takes integers as well as doubles.
  double number = 0;
  if (value.get_double().get(number)) return path.error("expected a number");
  return number;
}

Result<bool, JsonError> JsonReader::boolean(element value, const JsonPath& path) {
  bool flag = false;
  if (value.get_bool().get(flag)) return path.error("expected true or false");
  return flag;
}

Result<Uuid, JsonError> JsonReader::uuid(element value, const JsonPath& path) {
  auto text = string(value, path);
  if (!text) return text.error();
  std::optional<Uuid> id = Uuid::parse(*text);
  if (!id) return path.error("not a UUID");
  return *id;
}

Result<Url, JsonError> JsonReader::url(element value, const JsonPath& path) {
  auto text = string(value, path);
  if (!text) return text.error();
  std::optional<Url> url = Url::parse(*text);
  if (!url) return path.error("not an absolute URL");
  return *url;
}

Result<Date, JsonError> JsonReader::date(element value, const JsonPath& path) {
  auto seconds = number(value, path);
  if (!seconds) return seconds.error();
  return Date{*seconds};
}

Result<simdjson::dom::array, JsonError> JsonReader::array(element value, const JsonPath& path) {
  simdjson::dom::array items;
  if (value.get_array().get(items)) return path.error("expected an array");
  return items;
}

Result<simdjson::dom::object, JsonError> JsonReader::object(element value, const JsonPath& path) {
  simdjson::dom::object fields;
  if (value.get_object().get(fields)) return path.error("expected an object");
  return fields;
}

Result<JsonObject, JsonError> JsonObject::from(element value, const JsonPath& path) {
  auto fields = JsonReader::object(value, path);
  if (!fields) return fields.error();
  return JsonObject(*fields, path);
}

template <typename T, typename Read>
std::optional<T> JsonObject::read(std::string_view key, bool isRequired, Read read) {
  if (error_) return std::nullopt;
  // A key written twice keeps its last value, as the platform decoder and our maps read it.
  std::optional<element> found;
  for (auto field : object_) {
    if (field.key == key) found = field.value;
  }
  if (!found) {
    if (isRequired) fail(key, "missing");
    return std::nullopt;
  }
  element value = *found;
  if (value.is_null()) {
    if (isRequired) fail(key, "null");
    return std::nullopt;
  }
  JsonPath memberPath = path_->member(key);
  auto result = read(value, memberPath);
  if (!result) {
    error_ = std::move(result).error();
    return std::nullopt;
  }
  return std::move(result).value();
}

std::optional<std::string_view> JsonObject::requiredString(std::string_view key) {
  return read<std::string_view>(key, true, &JsonReader::string);
}
std::optional<std::string_view> JsonObject::optionalString(std::string_view key) {
  return read<std::string_view>(key, false, &JsonReader::string);
}
std::optional<double> JsonObject::requiredNumber(std::string_view key) {
  return read<double>(key, true, &JsonReader::number);
}
std::optional<double> JsonObject::optionalNumber(std::string_view key) {
  return read<double>(key, false, &JsonReader::number);
}
std::optional<bool> JsonObject::optionalBool(std::string_view key) {
  return read<bool>(key, false, &JsonReader::boolean);
}
std::optional<Uuid> JsonObject::requiredUuid(std::string_view key) {
  return read<Uuid>(key, true, &JsonReader::uuid);
}
std::optional<Url> JsonObject::requiredUrl(std::string_view key) {
  return read<Url>(key, true, &JsonReader::url);
}
std::optional<Url> JsonObject::optionalUrl(std::string_view key) {
  return read<Url>(key, false, &JsonReader::url);
}
std::optional<Date> JsonObject::requiredDate(std::string_view key) {
  return read<Date>(key, true, &JsonReader::date);
}
std::optional<Date> JsonObject::optionalDate(std::string_view key) {
  return read<Date>(key, false, &JsonReader::date);
}
std::optional<simdjson::dom::array> JsonObject::requiredArray(std::string_view key) {
  return read<simdjson::dom::array>(key, true, &JsonReader::array);
}
std::optional<simdjson::dom::array> JsonObject::optionalArray(std::string_view key) {
  return read<simdjson::dom::array>(key, false, &JsonReader::array);
}
std::optional<simdjson::dom::object> JsonObject::requiredObject(std::string_view key) {
  return read<simdjson::dom::object>(key, true, &JsonReader::object);
}
std::optional<simdjson::dom::object> JsonObject::optionalObject(std::string_view key) {
  return read<simdjson::dom::object>(key, false, &JsonReader::object);
}

namespace {
Result<element, JsonError> asIs(element value, const JsonPath&) { return value; }
}  // namespace

std::optional<element> JsonObject::required(std::string_view key) {
  return read<element>(key, true, &asIs);
}
std::optional<element> JsonObject::optional(std::string_view key) {
  return read<element>(key, false, &asIs);
}

void JsonObject::fail(std::string_view key, std::string_view what) {
  if (error_) return;
  error_ = path_->member(key).error(what);
}

void JsonObject::fail(JsonError error) {
  if (!error_) error_ = std::move(error);
}

JsonError JsonObject::takeError() {
  JsonError error = error_.value_or(JsonError{"unknown error"});
  error_.reset();
  return error;
}

}  // namespace vennic
