#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vennic {

// The reader's display mode. The raw values are Chinese texts, shown through L() and stored in
// ReadingProgress::mode.
enum class ReadingMode { bilingual, original, chinese };

namespace reading_mode {
inline constexpr std::array<ReadingMode, 3> kAllCases = {
    ReadingMode::bilingual, ReadingMode::original, ReadingMode::chinese};
std::string_view rawValue(ReadingMode mode);  // "中英对照", "仅原文", "仅中文"
std::optional<ReadingMode> fromRaw(std::string_view raw);
}  // namespace reading_mode

}  // namespace vennic
