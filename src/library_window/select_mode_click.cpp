/*
 * Works out the selection and the anchor that follow a click, taking both by value and returning
 * the new pair, so nothing is kept between calls.
 */
#include "library_window/select_mode_click.h"

#include <algorithm>

namespace vennic {
namespace {

std::optional<std::size_t> firstPosition(const std::vector<std::string_view>& listed, std::string_view id) {
  auto at = std::find(listed.begin(), listed.end(), id);
  if (at == listed.end()) return std::nullopt;
  return static_cast<std::size_t>(at - listed.begin());
}

void toggle(LibraryStore::IDSet& selected, std::string_view id) {
  if (auto at = selected.find(id); at != selected.end()) {
    selected.erase(at);
  } else {
    selected.emplace(id);
  }
}

}  // namespace

SelectModeClick SelectModeClick::apply(const std::vector<std::string_view>& listed,
                                       LibraryStore::IDSet selected, std::optional<std::string> anchor,
                                       std::string_view clicked, bool shift) {
  const std::optional<std::size_t> i = firstPosition(listed, clicked);
  if (i) {
    const std::optional<std::size_t> j =
        shift && anchor ? firstPosition(listed, *anchor) : std::optional<std::size_t>();
    if (!j) {
      toggle(selected, clicked);
    } else {
      // The anchor may lie on either side of the click: anchor 5 and click 2 add positions 2 to 5.
      // Articles already selected stay so.
      for (std::size_t at = std::min(*i, *j); at <= std::max(*i, *j); ++at) selected.emplace(listed[at]);
    }
  }
  // A Shift-click keeps an existing anchor even when that anchor was not listed and the click only
  // toggled.
  if (!shift || !anchor) anchor = std::string(clicked);
  return {std::move(selected), std::move(anchor)};
}

}  // namespace vennic
