#pragma once

#include <string>

namespace vennic {

// An error as a user sees it, whatever raised it: a domain and code that tell kinds apart and
// the localized description. Typed errors (ReaderError, LibrarySyncError, ...) convert to it
// where they leave their subsystem; transfer errors (GError) keep their own domain and message.
struct Error {
  std::string domain;   // "ReaderError", "Vennic", a GLib quark name such as "g-io-error-quark"
  long code = 0;
  std::string message;  // localized, shown as it stands

  bool operator==(const Error&) const = default;
};

// The program's own single errors in the "Vennic" domain.
inline constexpr const char* kVennicErrorDomain = "Vennic";

}  // namespace vennic
