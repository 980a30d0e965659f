#include "library/library_sync_state.h"

namespace vennic {

void LibrarySyncState::encodeJson(JsonWriter& writer) const {
  writer.beginObject();
  writer.endObject();
}

Result<LibrarySyncState, JsonError> LibrarySyncState::decodeJson(simdjson::dom::element element) {
  if (!element.is_object()) return JsonError{"syncState: not an object"};
  return LibrarySyncState{};
}

}  // namespace vennic
