#pragma once

#include <array>
#include <string>

#include "library/article_collection.h"

namespace vennic {

class LibraryWindowState;

// What the list header and the batch bar show, derived from the window state. Texts are in the
// interface language.
struct ListControls {
  // The filter of "all" offers these two collections, in this order.
  static constexpr std::array<ArticleCollection, 2> kFilters = {ArticleCollection::all, ArticleCollection::read};

  std::string title;
  // Only while `source` is exactly "all".
  bool filterShown = false;
  std::string filterSymbol;
  std::string filterHelp;
  std::string selectSymbol;
  std::string selectHelp;
  bool markReadShown = false;
  bool markReadEnabled = false;
  std::string markReadHelp;

  bool batchBarShown = false;
  std::string batchCount;
  bool batchMenuEnabled = false;

  bool operator==(const ListControls&) const = default;

  static ListControls of(const LibraryWindowState& state);
};

}  // namespace vennic
