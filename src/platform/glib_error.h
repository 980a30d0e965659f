#pragma once

#include <glib.h>

#include "platform/error.h"

namespace vennic {

// A GError as the program's error value: its domain name, code and message, unchanged.
Error errorFromGError(const GError* error);

}  // namespace vennic
