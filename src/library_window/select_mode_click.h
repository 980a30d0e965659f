#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/library_store.h"

namespace vennic {

// A click on a row in select mode. Without Shift, or without an anchor, it toggles the clicked
// article and makes it the anchor. With Shift it adds every listed article from the anchor to the
// clicked one, both ends included, and keeps the anchor where it was, so consecutive Shift-clicks
// all extend from one row; a range never removes anything. An anchor that is no longer listed
// makes a Shift-click a toggle. A click on an article that is not listed changes nothing.
struct SelectModeClick {
  LibraryStore::IDSet selected;
  std::optional<std::string> anchor;

  static SelectModeClick apply(const std::vector<std::string_view>& listed, LibraryStore::IDSet selected,
                               std::optional<std::string> anchor, std::string_view clicked, bool shift);
};

}  // namespace vennic
