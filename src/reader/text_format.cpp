/*
 * Fills placeholders from left to right, one per value.
 */
#include "reader/text_format.h"

#include <array>

namespace vennic {

std::string fillFormat(std::string format, std::initializer_list<std::string_view> values) {
  static constexpr std::array<std::string_view, 3> kPlaceholders = {"%@", "%d", "%lld"};
  std::size_t from = 0;
  for (std::string_view value : values) {
    std::size_t at = std::string::npos;
    std::size_t length = 0;
    for (std::string_view placeholder : kPlaceholders) {
      const std::size_t found = format.find(placeholder, from);
      // npos is the largest value, so an absent placeholder never wins.
      if (found < at) {
        at = found;
        length = placeholder.size();
      }
    }
    if (at == std::string::npos) break;
    format.replace(at, length, value);
    // Inserted text is not searched: "%@ / %d" with "a%d" and "3" gives "a%d / 3".
    from = at + value.size();
  }
  return format;
}

}  // namespace vennic
