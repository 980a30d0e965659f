/*
 * Copies a GError's fields; a null message becomes an empty string.
 */
#include "platform/glib_error.h"

namespace vennic {

Error errorFromGError(const GError* error) {
  return Error{g_quark_to_string(error->domain), error->code, error->message ? error->message : ""};
}

}  // namespace vennic
