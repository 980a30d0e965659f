#pragma once

#include <vector>

#include "library/article.h"
#include "library_window/article_actions.h"

namespace vennic {

// The actions a row offers at its edges: one at the leading edge (a full slide runs it), three at
// the trailing edge (shown as buttons, never run by a slide alone). Each carries its tint.
struct SwipeAction {
  enum class Tint { green, red, blue, orange };
  ArticleActionEntry entry;
  Tint tint;
  bool operator==(const SwipeAction&) const = default;
};

class SwipeActions {
 public:
  SwipeActions() = delete;
  static SwipeAction leading(const Article& article);
  // Delete, read later, star, in this order.
  static std::vector<SwipeAction> trailing(const Article& article);
};

}  // namespace vennic
