#pragma once

#include <optional>
#include <string>

namespace vennic {

// The members of a script value that a reading position is read from, as the page host found
// them: none of this says whether they make a position (ArticleWebViewCoordinator::location).
struct PositionValue {
  std::optional<double> fraction;     // when "fraction" is a number (NaN and infinities included)
  std::optional<std::string> anchor;  // when "anchor" is a string
  std::optional<double> offset;       // when "offset" is a number

  bool operator==(const PositionValue&) const = default;
};

}  // namespace vennic
