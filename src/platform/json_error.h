#pragma once

#include <string>

namespace vennic {

// Why a JSON document could not be read: not JSON at all, or a record rule broken somewhere
// inside it ("articles[3].html: missing"). A decode failure fails the whole document.
struct JsonError {
  std::string message;
};

}  // namespace vennic
