#pragma once

#include <string>
#include <string_view>

namespace vennic {

// Filling the window's looked-up formats: the placeholder stands for a value in the text of every
// language, so the value goes in after the lookup.
class WindowTexts {
 public:
  WindowTexts() = delete;

  // `format` with its first `placeholder` ("%@", "%d") replaced by `value`.
  static std::string fill(std::string format, std::string_view placeholder, std::string_view value);
};

}  // namespace vennic
