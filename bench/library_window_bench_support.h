#pragma once

// A library of synthetic articles for the library window's benchmarks: a store on a temporary
// folder (removed at the end), filled through the sync import as another machine would, with the
// settings in their own file.

#include <glib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/app_settings.h"
#include "library/digest.h"
#include "library/library_store.h"
#include "platform/defaults.h"

namespace vennic::bench {

struct BenchLibrary {
  std::string folder;
  std::unique_ptr<Defaults> defaults;
  std::unique_ptr<AppSettings> settings;
  std::unique_ptr<LibraryStore> store;
  std::vector<Feed> feeds;

  // `articles` articles over `feedCount` subscriptions; one in `unreadEvery` is unread, one in 7 is
  // starred, one in 11 is for later.
  BenchLibrary(int articles, int feedCount = 20, int unreadEvery = 5) {
    gchar* made = g_dir_make_tmp("vennic-bench-XXXXXX", nullptr);
    folder = made;
    g_free(made);
    defaults = std::make_unique<Defaults>(folder + "/settings.ini");
    settings = std::make_unique<AppSettings>(*defaults);
    settings->setRefreshOnLaunch(false);
    settings->setInterfaceLanguage(InterfaceLanguage::chinese);
    store = std::make_unique<LibraryStore>(folder);
    for (int i = 0; i < feedCount; ++i) {
      feeds.push_back(Feed{Uuid::random(), *Url::parse("https://feeds.example/" + std::to_string(i) + ".xml"),
                           "Feed " + std::to_string(i), TranslationPolicy::automatic});
    }
    LibraryStore::SyncImport import;
    import.feeds = feeds;
    for (int i = 0; i < articles; ++i) {
      const Feed& feed = feeds[static_cast<std::size_t>(i % feedCount)];
      import.articles.push_back(Article{digest("article" + std::to_string(i)), feed.id,
                                        "Article number " + std::to_string(i) + " about reading feeds calmly",
                                        Url::parse("https://example.com/posts/" + std::to_string(i)),
                                        Date{700000000.0 - i * 3600.0}, SharedText("<p>text</p>"),
                                        i % unreadEvery != 0, i % 7 == 0, i % 11 == 0});
    }
    import.syncState = store->syncState();
    store->applySyncImport(std::move(import));
  }
  ~BenchLibrary() {
    store.reset();
    settings.reset();
    defaults.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

}  // namespace vennic::bench
