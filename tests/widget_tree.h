#pragma once

// Finding widgets in a window's tree, for GUI tests.

#include <gtkmm/widget.h>

#include <vector>

namespace vennic::test {

// Every widget of type W below `root`, in tree order.
template <typename W>
std::vector<W*> findAll(Gtk::Widget& root) {
  std::vector<W*> found;
  for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
    if (auto* match = dynamic_cast<W*>(child)) found.push_back(match);
    auto below = findAll<W>(*child);
    found.insert(found.end(), below.begin(), below.end());
  }
  return found;
}

}  // namespace vennic::test
