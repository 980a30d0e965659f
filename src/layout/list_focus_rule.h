#pragma once

#include <optional>

namespace vennic {

// When the article list's focus state is worth telling: the list has the focus while its window is
// the active one and the window's focus widget is the list or lies inside it (a text field in a row
// counts). Only changes are told, and the first state always, since nobody has heard one yet.
class ListFocusRule {
 public:
  // The state to report, or none when it equals the last one reported.
  std::optional<bool> report(bool windowActive, bool focusInList);

 private:
  // Never reset, also not when the list moves to another window.
  std::optional<bool> previous_;
};

}  // namespace vennic
