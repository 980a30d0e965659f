#include <gtest/gtest.h>

#include "library_window/library_view.h"

namespace vennic {
namespace {

TEST(LibraryView, LaunchRefreshRule) {
  struct Case {
    std::size_t articles;
    bool refreshOnLaunch;
    bool persistenceError;
    bool refreshes;
  };
  const Case cases[] = {
      {0, false, false, true},   // an empty library always fetches its first articles
      {5, true, false, true},
      {5, false, false, false},
      {0, true, true, false},    // an unreadable library file is never written over
      {5, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LibraryView::shouldRefreshAtLaunch(c.articles, c.refreshOnLaunch, c.persistenceError),
              c.refreshes)
        << c.articles << " " << c.refreshOnLaunch << " " << c.persistenceError;
  }
}

}  // namespace
}  // namespace vennic
