#pragma once

#include <string>
#include <string_view>

namespace vennic {

// The program's one hash: SHA-256 of the UTF-8 bytes exactly as given (no normalisation, no
// trimming), as 64 lower-case hexadecimal digits. Article ids, content versions, translation
// cache keys and sync keys are all made with it. Safe from any thread.
std::string digest(std::string_view text);

}  // namespace vennic
