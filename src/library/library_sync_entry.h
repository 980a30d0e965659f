#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "platform/date.h"
#include "platform/json_error.h"
#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "platform/result.h"
#include "platform/shared_text.h"

namespace vennic {

// The last-writer-wins state of one sync key: the JSON bytes of the key's current value (none
// when the thing was deleted), when that value was stamped and who stamped it (a machine's writer
// id, or "baseline" for a key's first stamp). In JSON: {"time": seconds since 2001, "value":
// Base64 text (left out when none), "writer": text}.
struct LibrarySyncEntry {
  // Shared, because the same bytes sit in the projection, the baseline and the document.
  std::optional<SharedText> value;
  Date time;
  std::string writer;

  // The first moment after the year 9999 (10000-01-01 00:00:00 UTC). Every later stamp of a key
  // comes after its last one, so an entry stamped this late would hold its key for ever: documents
  // leave such entries out where they are decoded.
  static constexpr Date kLatestTime{252423993600.0};

  bool isDeletion() const { return !value.has_value(); }
  bool operator==(const LibrarySyncEntry&) const = default;

  // Whether `incoming` replaces `current`: the later time wins, then the writer that sorts last,
  // then the value whose Base64 text sorts last (a deletion's text is empty). Equal entries keep
  // the current one, so merging is idempotent and order-independent.
  static bool wins(const LibrarySyncEntry& incoming, const LibrarySyncEntry& current);

  void encodeJson(JsonWriter& writer) const;
  // Fails on a missing or null "time" or "writer", a value of the wrong type, or a "value" that is
  // not canonical Base64. `path` names the entry in error messages.
  // `known`, when given, is a value whose Base64 text is already decoded: the same text reuses it.
  static Result<LibrarySyncEntry, JsonError> decodeJson(
      simdjson::dom::element element, const JsonPath& path,
      const std::pair<std::string_view, SharedText>* known = nullptr);
};

}  // namespace vennic
