#pragma once

// Shared helpers of the store's tests: a temporary library folder, records, library files written by
// hand, change counters and a way to let the main loop run for a while.

#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "library/library_json.h"
#include "library/library_store.h"
#include "platform/async.h"
#include "platform/defaults.h"

namespace vennic::test {

inline Url url(std::string_view text) { return *Url::parse(text); }

inline Feed makeFeed(std::string_view address = "https://example.com/feed.xml", std::string title = "Example",
                     TranslationPolicy policy = TranslationPolicy::automatic) {
  return Feed{Uuid::random(), url(address), std::move(title), policy};
}

inline Article makeArticle(const Feed& feed, std::string id, std::string title = "Title",
                           std::string html = "<p>text</p>") {
  return Article{id,           feed.id, std::move(title), url("https://example.com/" + id),
                 Date{700000000}, SharedText(std::move(html))};
}

// `count` articles "a0", "a1", ... of the subscription, each with `bodyBytes` of text.
inline std::vector<Article> manyArticles(const Feed& feed, int count, std::size_t bodyBytes) {
  std::vector<Article> articles;
  for (int i = 0; i < count; ++i) {
    articles.push_back(makeArticle(feed, "a" + std::to_string(i), "T", std::string(bodyBytes, 'x')));
  }
  return articles;
}

inline std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void writeFile(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Which file stands at `path`, and when it was last written: the same pair means it was not
// written again (a write replaces the file by a new one). None when there is no file.
inline std::optional<std::pair<ino_t, std::int64_t>> writtenFile(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return std::pair(status.st_ino, std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec);
}

// Lets the default main context run for `duration`.
inline void runLoopFor(std::chrono::milliseconds duration) {
  runUntilComplete([](std::chrono::milliseconds d) -> Task<> { co_await sleepFor(d); }(duration));
}

// Counts the notifications of every field of a store.
class ChangeCounter {
 public:
  explicit ChangeCounter(LibraryStore& store) {
    for (std::size_t i = 0; i < LibraryStore::kFieldCount; ++i) {
      store.signalChanged(static_cast<LibraryStore::Field>(i)).connect([this, i] { ++counts_[i]; });
    }
  }
  int operator[](LibraryStore::Field field) const { return counts_[static_cast<std::size_t>(field)]; }
  // Every save that gets past the persistence guard notifies the sync state once.
  int saves() const { return (*this)[LibraryStore::Field::syncState]; }
  void reset() { counts_.fill(0); }

 private:
  std::array<int, LibraryStore::kFieldCount> counts_{};
};

// A test with its own library folder, and texts in their Chinese source form.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Several test processes share one settings file: write it only when it says otherwise.
    if (Defaults::standard().string("interfaceLanguage") != "chinese") {
      Defaults::standard().setString("interfaceLanguage", "chinese");
    }
    gchar* folder = g_dir_make_tmp("vennic-store-XXXXXX", nullptr);
    ASSERT_NE(folder, nullptr);
    folder_ = folder;
    g_free(folder);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string libraryPath() const { return folder_ + "/library.json"; }

  // Writes a library file holding these records (and whatever `extra` JSON members follow).
  void writeLibrary(const std::vector<Feed>& feeds, const std::vector<Article>& articles) {
    LibrarySnapshot snapshot{feeds, articles, {}, {}, std::nullopt, std::nullopt, std::nullopt};
    writeFile(libraryPath(), LibraryJson::encode(snapshot));
  }

  std::string folder_;
};

}  // namespace vennic::test
