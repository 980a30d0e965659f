/*
 * Builds sync documents in memory, turns them into the JSON text of a sync file and runs the
 * directory read and write on a temporary folder. Data goes from entry() to document() to
 * encoded(), and the fixture's place() puts the text on disk. The fixture's read() and write()
 * share one token, cache and set of options, so what one call caches is there for the next call of
 * the same test.
 */
#pragma once

// Shared helpers of the sync tests: a chosen folder in a temporary place, documents and the files
// that hold them.

#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "library/library_sync_document.h"
#include "library/localization.h"
#include "library/store_test_support.h"
#include "platform/json_writer.h"
#include "sync/directory_sync_files.h"

#include "temporary_folder.h"

namespace vennic::test {

inline constexpr const char* kHere = "11111111-1111-4111-8111-111111111111";
inline constexpr const char* kThere = "22222222-2222-4222-8222-222222222222";

// Without a value the entry has no bytes but still carries its time and writer.
inline LibrarySyncEntry entry(std::optional<std::string> value, double time = 1, std::string writer = kThere) {
  std::optional<SharedText> bytes;
  if (value) bytes = SharedText(*value);
  return LibrarySyncEntry{bytes, Date{time}, std::move(writer)};
}

// A key given twice keeps its last entry, because insert_or_assign overwrites the earlier one.
inline LibrarySyncDocument document(std::initializer_list<std::pair<std::string, LibrarySyncEntry>> entries) {
  LibrarySyncDocument out;
  for (const auto& [key, value] : entries) out.entries.insert_or_assign(key, value);
  return out;
}

inline std::string encoded(const LibrarySyncDocument& document) {
  JsonWriter writer(JsonWriter::Style::pretty, true);
  document.encodeJson(writer);
  return writer.take();
}

// The status line of a run that did not finish for `message`.
inline std::string failed(const std::string& message) {
  // The text must contain %@, since replace throws when find gives npos. An empty message drops
  // the placeholder, which leaves a beginning that tests can match when they do not know the
  // reason.
  std::string text = L("同步未完成：%@");
  text.replace(text.find("%@"), 2, message);
  return text;
}

// lstat describes a link itself and does not go on to its target.
inline struct stat statOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info;
}

// A test with a chosen folder of its own, its sync root and a lock folder outside it.
class SyncFolderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = makeTemporaryFolder("vennic-sync");
    folder_ = base_ + "/chosen";
    std::filesystem::create_directories(folder_);
    options_.lockFolder = base_ + "/locks";
  }
  void TearDown() override { removeTree(base_); }

  std::string root() const { return folder_ + "/Sync/v1"; }
  // Without a file name this is the writer's folder, and with "articles.json" it is that file
  // inside it.
  std::string own(std::string_view file = {}) const {
    std::string path = root() + "/" + kHere;
    if (!file.empty()) path += "/" + std::string(file);
    return path;
  }
  std::string other(std::string_view file = {}) const {
    std::string path = root() + "/" + kThere;
    if (!file.empty()) path += "/" + std::string(file);
    return path;
  }
  void place(const std::string& path, const LibrarySyncDocument& document) { writeFile(path, encoded(document)); }

  Result<DirectorySyncReadResult, SyncFailure> read() {
    return DirectorySyncFiles::read(folder_, token_, cache_, options_);
  }
  Result<DirectorySyncWriteResult, SyncFailure> write(const LibrarySyncDocument& document,
                                                      std::string_view writer = kHere) {
    return DirectorySyncFiles::write(document, writer, folder_, token_, cache_, {}, options_);
  }

  std::string base_;
  std::string folder_;
  DirectorySyncFiles::Options options_;
  CancellationToken token_;
  SyncFileCache cache_;
};

}  // namespace vennic::test
