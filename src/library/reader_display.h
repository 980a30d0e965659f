#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "library/reading_mode.h"

namespace vennic {

// The reader's starting display mode as the settings store it.
enum class ReaderDisplay { bilingual, original, translated };

namespace reader_display {
inline constexpr std::array<ReaderDisplay, 3> kAllCases = {
    ReaderDisplay::bilingual, ReaderDisplay::original, ReaderDisplay::translated};
std::string_view rawValue(ReaderDisplay display);
std::optional<ReaderDisplay> fromRaw(std::string_view raw);  // exact, case-sensitive
// The reading mode the reader starts in: `translated` shows the Chinese translation only.
ReadingMode readingMode(ReaderDisplay display);
}  // namespace reader_display

}  // namespace vennic
