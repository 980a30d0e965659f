#pragma once

// A library in a temporary folder with a window state over it, for the display-free tests of the
// library window: records are put in through the sync import, as another machine would.

#include <memory>
#include <string>
#include <vector>

#include "library/app_settings.h"
#include "library/store_test_support.h"
#include "library_window/library_window_state.h"
#include "platform/defaults.h"

namespace vennic::test {

class WindowStateTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The process's own defaults (each test process has private folders): the settings and L() then
    // agree on the interface language, as in the program.
    defaults_ = &Defaults::standard();
    settings_ = std::make_unique<AppSettings>(*defaults_);
    store_ = std::make_unique<LibraryStore>(folder_);
  }
  void TearDown() override {
    state_.reset();
    store_.reset();
    settings_.reset();
    StoreTest::TearDown();
  }

  // Replaces the library's subscriptions and articles.
  void setLibrary(std::vector<Feed> feeds, std::vector<Article> articles) {
    LibraryStore::SyncImport import;
    import.feeds = std::move(feeds);
    import.articles = std::move(articles);
    import.syncState = store_->syncState();
    store_->applySyncImport(std::move(import));
  }

  LibraryWindowState& open(std::optional<std::string> source = std::string("unread")) {
    state_ = std::make_unique<LibraryWindowState>(*store_, *settings_, std::move(source));
    return *state_;
  }

  // The listed ids, in order.
  std::vector<std::string> listed() const {
    std::vector<std::string> ids;
    for (std::string_view id : state_->visibleIDs()) ids.emplace_back(id);
    return ids;
  }

  static Article flagged(const Feed& feed, std::string id, bool read, bool later = false, bool starred = false) {
    Article article = makeArticle(feed, std::move(id));
    article.isRead = read;
    article.isReadLater = later;
    article.isStarred = starred;
    return article;
  }

  Defaults* defaults_ = nullptr;
  std::unique_ptr<AppSettings> settings_;
  std::unique_ptr<LibraryStore> store_;
  std::unique_ptr<LibraryWindowState> state_;
};

}  // namespace vennic::test
