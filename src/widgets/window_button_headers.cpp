/*
 * Hands each column's header the window buttons due to it, and does so again when a header is
 * swapped or the shown columns change.
 */
#include "widgets/window_button_headers.h"

#include "layout/window_button_placement.h"
#include "widgets/mac_action_bar.h"

namespace vennic {

WindowButtonHeaders::WindowButtonHeaders(std::vector<MacActionBar*> headers)
    : headers_(std::move(headers)), shown_(headers_.size(), true) {
  for (std::size_t column = 0; column < headers_.size(); ++column) apply(column);
}

void WindowButtonHeaders::setHeader(std::size_t column, MacActionBar* header) {
  if (column >= headers_.size() || headers_[column] == header) return;
  // The header that leaves keeps no buttons: it may come back later in another place.
  if (headers_[column]) headers_[column]->showWindowButtons({});
  headers_[column] = header;
  apply(column);
}

void WindowButtonHeaders::setShown(std::vector<bool> shown) {
  // Columns left out count as hidden: {true} for three headers becomes {true, false, false}.
  shown.resize(headers_.size(), false);
  shown_ = std::move(shown);
  // Each header is told anew, since hiding one column can move buttons to another.
  for (std::size_t column = 0; column < headers_.size(); ++column) apply(column);
}

void WindowButtonHeaders::apply(std::size_t column) {
  if (headers_[column]) headers_[column]->showWindowButtons(WindowButtonPlacement::sidesFor(shown_, column));
}

}  // namespace vennic
