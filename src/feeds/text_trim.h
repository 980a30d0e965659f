#pragma once

#include <string_view>

namespace vennic {

// Drops white space and line breaks from both ends of a UTF-8 text: the ASCII ones and
// Unicode's other spaces and separators (no-break space, ideographic space, U+2028, ...),
// the set a user means by "spaces around the text".
std::string_view trimWhitespaceAndNewlines(std::string_view text);

// True when the text holds nothing but such characters.
inline bool isBlank(std::string_view text) { return trimWhitespaceAndNewlines(text).empty(); }

}  // namespace vennic
