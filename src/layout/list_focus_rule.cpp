/*
 * Reduces repeated focus readings to changes by comparing each with the last one.
 */
#include "layout/list_focus_rule.h"

namespace vennic {

std::optional<bool> ListFocusRule::report(bool windowActive, bool focusInList) {
  const bool focused = windowActive && focusInList;
  // An empty optional equals neither bool, so a first false is reported too.
  if (previous_ == focused) {
    return std::nullopt;
  }
  previous_ = focused;
  return focused;
}

}  // namespace vennic
