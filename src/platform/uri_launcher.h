#pragma once

#include <string_view>

namespace vennic {

// Hands an address to the desktop's default handler for its scheme (the browser for http and
// https, the file manager for a folder). Callers decide which schemes may go out; a failure is
// the desktop's to show, so nothing is reported back.
class UriLauncher {
 public:
  UriLauncher() = delete;
  static void open(std::string_view uri);
};

}  // namespace vennic
