#pragma once

#include <optional>
#include <string>

namespace vennic {

// A reading position in one article. `offset` and `fraction` are finite in every stored value.
struct ReadingProgress {
  std::optional<std::string> anchor;
  double offset = 0;
  double fraction = 0;
  std::optional<std::string> mode;  // raw value of a ReadingMode

  // Doubles compare as doubles, so a NaN is never equal.
  bool operator==(const ReadingProgress&) const = default;
};

}  // namespace vennic
