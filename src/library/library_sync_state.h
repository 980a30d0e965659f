#pragma once

#include <simdjson.h>

#include "platform/json_error.h"
#include "platform/json_writer.h"
#include "platform/result.h"

// Placeholder until the sync bookkeeping lands: the library file carries it under "syncState".
namespace vennic {

struct LibrarySyncState {
  void encodeJson(JsonWriter& writer) const;
  static Result<LibrarySyncState, JsonError> decodeJson(simdjson::dom::element element);
};

}  // namespace vennic
