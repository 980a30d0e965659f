/*
 * Puts one value into a format; a format without the placeholder comes back unchanged.
 */
#include "library_window/window_texts.h"

namespace vennic {

std::string WindowTexts::fill(std::string format, std::string_view placeholder, std::string_view value) {
  if (auto at = format.find(placeholder); at != std::string::npos) format.replace(at, placeholder.size(), value);
  return format;
}

}  // namespace vennic
