/*
 * Builds GIO's cancelled error and recognises it by domain and code, ignoring the message.
 */
#include "platform/cancellation_error.h"

#include <gio/gio.h>

#include "platform/glib_error.h"

namespace vennic {

Error cancellationError() {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled");
  Error converted = errorFromGError(error);
  g_error_free(error);
  return converted;
}

bool isCancellation(const Error& error) {
  // Both must match, since error codes repeat across domains.
  return error.domain == g_quark_to_string(G_IO_ERROR) && error.code == G_IO_ERROR_CANCELLED;
}

}  // namespace vennic
