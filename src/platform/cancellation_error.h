#pragma once

#include "platform/error.h"

namespace vennic {

// GIO's own cancellation error as the program's error value: what an operation cancelled at one
// of its checkpoints returns. Whoever shows errors shows nothing for it.
Error cancellationError();
bool isCancellation(const Error& error);

}  // namespace vennic
