/*
 * Decides which of two entries for a key stands and converts single entries to and from JSON. A
 * deletion is carried by the absence of "value" in both directions, so an empty optional survives
 * the round trip.
 */
#include "library/library_sync_entry.h"

#include "platform/base64.h"

namespace vennic {

namespace {

std::string valueText(const LibrarySyncEntry& entry) {
  return entry.value ? Base64::encode(entry.value->view()) : std::string();
}

}  // namespace

// With equal times, writer "baseline" beats "a1", because "a1" sorts first; values are compared
// only when the writers match too.
bool LibrarySyncEntry::wins(const LibrarySyncEntry& incoming, const LibrarySyncEntry& current) {
  if (incoming.time != current.time) return current.time < incoming.time;
  // std::string compares as unsigned bytes, which for UTF-8 is code point order.
  if (incoming.writer != current.writer) return current.writer < incoming.writer;
  if (incoming.value == current.value) return false;
  // Only a tie on time and writer pays for the Base64 texts.
  return valueText(current) < valueText(incoming);
}

void LibrarySyncEntry::encodeJson(JsonWriter& writer) const {
  writer.beginObject();
  writer.key("time");
  writer.number(time.sinceReferenceDate);
  if (value) {
    writer.key("value");
    writer.base64(value->view());
  }
  writer.key("writer");
  // The parameter hides the member of the same name, hence `this->`.
  writer.string(this->writer);
  writer.endObject();
}

Result<LibrarySyncEntry, JsonError> LibrarySyncEntry::decodeJson(
    simdjson::dom::element element, const JsonPath& path,
    const std::pair<std::string_view, SharedText>* known) {
  auto fields = JsonObject::from(element, path);
  if (!fields) return std::move(fields).error();
  auto value = fields->optionalString("value");
  auto time = fields->requiredDate("time");
  auto writer = fields->requiredString("writer");
  if (fields->failed()) return fields->takeError();

  LibrarySyncEntry entry;
  // Comparing the encoded text is enough to reuse the decoded value, and skips both the decoding
  // and a second buffer.
  if (value && known && known->first == *value) {
    entry.value = known->second;
  } else if (value) {
    auto bytes = Base64::decode(*value);
    if (!bytes) return path.member("value").error("not Base64");
    entry.value = SharedText(std::move(*bytes));
  }
  // `time` and `writer` are required fields, so the failed() check above must come before they are
  // dereferenced.
  entry.time = *time;
  entry.writer = std::string(*writer);
  return entry;
}

}  // namespace vennic
