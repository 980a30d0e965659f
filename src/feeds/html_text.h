#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vennic {

// The text a reader sees in a piece of HTML that stands where plain text is expected (an Atom
// title of type "html"): tags and comments dropped, character references decoded (numeric ones
// and HTML's named ones). A "<" that starts no tag, and a reference that names nothing, stay as
// written. Linear in the input.
std::string htmlToText(std::string_view html);

// The code point of a numeric character reference's body, the text between "&#" and ";"
// ("38", "x26"); none when it is not one (no digits, too large, zero).
std::optional<char32_t> numericReference(std::string_view body);

}  // namespace vennic
