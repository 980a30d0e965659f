/*
 * Merges sync documents and converts them to and from JSON. Decoding checks the outer object
 * first, then hands each field of "entries" to LibrarySyncEntry::decodeJson and stops at the first
 * that fails. Merging leaves the choice between two entries for one key to LibrarySyncEntry::wins.
 */
#include "library/library_sync_document.h"

#include <cmath>
#include <limits>

namespace vennic {

void LibrarySyncDocument::merge(const LibrarySyncDocument& other) {
  for (const auto& [key, incoming] : other.entries) {
    auto current = entries.find(key);
    if (current == entries.end()) {
      // Merging a document into itself never gets here, since each key is found, so the map being
      // iterated does not change.
      entries.insert_or_assign(key, incoming);
    } else if (LibrarySyncEntry::wins(incoming, current->second)) {
      *entries.findMutable(key) = incoming;
    }
  }
}

void LibrarySyncDocument::encodeJson(JsonWriter& writer) const {
  writer.beginObject();
  writer.key("entries");
  writer.beginObject();
  for (const auto& [key, entry] : entries) {
    writer.key(key);
    entry.encodeJson(writer);
  }
  writer.endObject();
  writer.key("version");
  writer.integer(version);
  writer.endObject();
}

namespace {

// A JSON integer, or a number with an integral value that fits (a peer may write 1.0).
bool readInteger(simdjson::dom::element element, std::int64_t& out) {
  // An integer too large for int64 goes on as a double and fails the range check below.
  if (element.is_int64()) return !element.get_int64().get(out);
  double number = 0;
  if (element.get_double().get(number)) return false;
  // These checks must precede the cast, which is undefined for NaN, infinities and values outside
  // int64. 3.0 passes as 3; 1.5 truncates to 1 and is refused.
  if (!std::isfinite(number) || std::trunc(number) != number ||
      std::fabs(number) > 9007199254740992.0) {
    return false;
  }
  out = static_cast<std::int64_t>(number);
  return true;
}

}  // namespace

Result<LibrarySyncDocument, JsonError> LibrarySyncDocument::decodeJson(
    simdjson::dom::element element, const JsonPath& path, const KnownValues* known,
    std::vector<std::string>* ignoredKeys) {
  auto fields = JsonObject::from(element, path);
  if (!fields) return std::move(fields).error();
  auto version = fields->required("version");
  auto entries = fields->requiredObject("entries");
  if (fields->failed()) return fields->takeError();

  LibrarySyncDocument document;
  if (!readInteger(*version, document.version)) return path.member("version").error("not an integer");
  const JsonPath entriesPath = path.member("entries");
  for (auto field : *entries) {
    const std::pair<std::string_view, SharedText>* same = nullptr;
    if (known) {
      auto it = known->find(field.key);
      if (it != known->end()) same = &it->second;
    }
    auto entry = LibrarySyncEntry::decodeJson(field.value, entriesPath.member(field.key), same);
    if (!entry) return std::move(entry).error();
    // This follows a successful decode, so a late entry with broken Base64 still fails the
    // document. If a key appears twice and only the second is too late, the first stays.
    if (entry->time >= LibrarySyncEntry::kLatestTime) {
      if (ignoredKeys) ignoredKeys->emplace_back(field.key);
      continue;
    }
    // A key repeated in one object: the later one stands, as with the platform decoder.
    document.entries.insert_or_assign(std::string(field.key), std::move(entry).value());
  }
  return document;
}

}  // namespace vennic
