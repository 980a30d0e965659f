#pragma once

#include <cstddef>
#include <string_view>

namespace vennic {

// The longest prefix of `utf8` holding at most `count` grapheme clusters (user-perceived
// characters: a flag, an emoji with its modifiers, a letter with its combining marks), so that
// "the first N characters" of a text never splits one. The whole text when it has no more.
// An invalid byte sequence counts as one character, as ICU reads it. Safe from any thread.
std::string_view prefixOfGraphemes(std::string_view utf8, std::size_t count);

}  // namespace vennic
