#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <simdjson.h>

#include "library/library_sync_entry.h"
#include "library/library_sync_map.h"
#include "platform/json_error.h"
#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "platform/result.h"

namespace vennic {

// One entry document: a versioned map from sync key to last-writer-wins entry. Entries are only
// ever added or replaced, never removed; a deletion is an entry without a value. In JSON:
// {"entries": {key: entry, ...}, "version": integer}.
struct LibrarySyncDocument {
  using Entries = LibrarySyncMap<LibrarySyncEntry>;

  // Every document this program makes has version 1. Any number decodes; the sync refuses other
  // versions where they enter, not here.
  std::int64_t version = 1;
  Entries entries;

  bool operator==(const LibrarySyncDocument&) const = default;

  // Folds `other` in: per key the winning entry of LibrarySyncEntry::wins stays. Keys only this
  // document has are kept and `version` never changes.
  void merge(const LibrarySyncDocument& other);

  void encodeJson(JsonWriter& writer) const;
  // Fails on a missing or null "version" or "entries", a version that is not an integer, or any
  // entry that fails. `path` names the document in error messages.
  // `known`, when given, holds values already decoded by key with their Base64 text: an entry with
  // the same text shares the value instead of decoding it again.
  // An entry stamped at or after LibrarySyncEntry::kLatestTime is left out and the rest loads; its
  // key is added to `ignoredKeys` when given, for the caller to report.
  using KnownValues = std::unordered_map<std::string_view, std::pair<std::string_view, SharedText>>;
  static Result<LibrarySyncDocument, JsonError> decodeJson(simdjson::dom::element element,
                                                           const JsonPath& path,
                                                           const KnownValues* known = nullptr,
                                                           std::vector<std::string>* ignoredKeys = nullptr);
};

}  // namespace vennic
