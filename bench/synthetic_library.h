#pragma once

// Synthetic libraries at the sizes users keep, shared by the benchmarks: 20 feeds and the given
// number of articles with 5 KB of HTML each (or as much as asked), saved once per size in a
// temporary library folder.

#include <glib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "library/digest.h"
#include "library/library_json.h"
#include "library/library_snapshot.h"
#include "library/library_store.h"

namespace vennic {

constexpr std::size_t kHtmlBytes = 5000;
constexpr int kFeeds = 20;

inline std::string html(int seed, std::size_t bytes = kHtmlBytes) {
  std::string out = "<p>";
  const char* words[] = {"reader ", "feed/", "\"quoted\" ", "Ünïcode ", "中文 ", "a&amp;b ", "line\n"};
  for (int i = 0; out.size() < bytes - 4; ++i) out += words[(seed + i * 7) % 7];
  out.resize(bytes - 4);
  return out + "</p>";
}

// A fresh folder below the temporary directory; its name starts with `prefix`.
inline std::string temporaryFolder(const std::string& prefix) {
  gchar* made = g_dir_make_tmp((prefix + "-XXXXXX").c_str(), nullptr);
  std::string folder(made);
  g_free(made);
  return folder;
}

// `count` subscriptions, "Feed 0" at https://feeds.example/0 and so on.
inline std::vector<Feed> syntheticFeeds(int count) {
  std::vector<Feed> feeds;
  for (int i = 0; i < count; ++i) {
    feeds.push_back(Feed{Uuid::random(), *Url::parse("https://feeds.example/" + std::to_string(i)),
                         "Feed " + std::to_string(i), TranslationPolicy::automatic});
  }
  return feeds;
}

// Lets the writer finish and the main loop take back the parts it wrote, as it does between two
// user actions; the writer's share of a save is not the main thread's.
inline void settle(LibraryStore& store) {
  store.waitForPendingWrite();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

inline LibrarySnapshot syntheticLibrary(int articles, std::size_t htmlBytes = kHtmlBytes) {
  LibrarySnapshot snapshot;
  for (int i = 0; i < kFeeds; ++i) {
    snapshot.feeds.push_back(Feed{Uuid::random(), *Url::parse("https://feeds.example/" + std::to_string(i) + ".xml"),
                                  "Feed " + std::to_string(i), TranslationPolicy::automatic});
  }
  for (int i = 0; i < articles; ++i) {
    const Feed& feed = snapshot.feeds[static_cast<std::size_t>(i % kFeeds)];
    snapshot.articles.push_back(Article{digest("article" + std::to_string(i)), feed.id,
                                        "Article number " + std::to_string(i),
                                        Url::parse("https://example.com/posts/" + std::to_string(i)),
                                        Date{700000000.0 + i}, SharedText(html(i, htmlBytes)), i % 3 == 0, i % 11 == 0,
                                        false});
  }
  return snapshot;
}

// A library folder holding a saved library (with its sync state) of `articles` articles, made once.
// Removed at exit: each run would otherwise leave a quarter of a gigabyte in the temporary folder.
struct BenchFolders {
  std::map<int, std::string> byArticles;
  ~BenchFolders() {
    std::error_code ignored;
    for (const auto& [articles, path] : byArticles) std::filesystem::remove_all(path, ignored);
  }
};

inline const std::string& libraryFolder(int articles) {
  static BenchFolders benchFolders;
  std::map<int, std::string>& folders = benchFolders.byArticles;
  auto it = folders.find(articles);
  if (it != folders.end()) return it->second;
  gchar* folder = g_dir_make_tmp("vennic-bench-XXXXXX", nullptr);
  std::string path(folder);
  g_free(folder);
  {
    std::ofstream out(path + "/library.json", std::ios::binary);
    out << LibraryJson::encode(syntheticLibrary(articles));
  }
  {
    LibraryStore store(path);
    store.save();
  }
  return folders.emplace(articles, path).first->second;
}

inline std::int64_t fileBytes(int articles) {
  return static_cast<std::int64_t>(std::filesystem::file_size(libraryFolder(articles) + "/library.json"));
}

}  // namespace vennic
