// The library file is read back at every start, and a file this program wrote must always load
// again: whatever bytes decode as "library.json" must load into a store, save, and load once more
// with the same records. Anything else is a library lost at the next start.
#include <glib.h>
#include <glib/gstdio.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "library/library_json.h"
#include "library/library_store.h"

namespace {

// A folder in memory where there is one: every save ends in fsync.
const std::string& folder() {
  static const std::string path = [] {
    const char* base = g_file_test("/dev/shm", G_FILE_TEST_IS_DIR) ? "/dev/shm" : g_get_tmp_dir();
    std::string pattern = std::string(base) + "/vennic-library-fuzz-XXXXXX";
    return std::string(g_mkdtemp(pattern.data()));
  }();
  return path;
}

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "library file fuzz: %s %s\n", what, detail.c_str());
  __builtin_trap();
}

bool sameContents(const vennic::LibraryStore::ContentMap& a, const vennic::LibraryStore::ContentMap& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [id, content] : a) {
    auto other = b.find(id);
    if (other == b.end() || other->second->version != content->version ||
        other->second->blocks != content->blocks) {
      return false;
    }
  }
  return true;
}

void expectSameRecords(const vennic::LibraryStore& a, const vennic::LibraryStore& b) {
  if (a.feeds() != b.feeds()) fail("feeds differ");
  if (a.articles() != b.articles()) fail("articles differ");
  if (!sameContents(a.contents(), b.contents())) fail("contents differ");
  if (a.translations() != b.translations()) fail("translations differ");
  if (a.deletedArticleIDs() != b.deletedArticleIDs()) fail("deletion marks differ");
  if (a.readingProgress() != b.readingProgress()) fail("reading positions differ");
  const vennic::LibrarySyncState& x = a.syncState();
  const vennic::LibrarySyncState& y = b.syncState();
  if (!(x.document == y.document) || !(x.baseline() == y.baseline()) || x.writer != y.writer ||
      x.directoryAccountID != y.directoryAccountID || x.removedFeeds != y.removedFeeds) {
    fail("sync state differs");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!vennic::LibraryJson::decodeSnapshot(input)) return 0;

  const std::string file = folder() + "/library.json";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(input.data(), static_cast<std::streamsize>(size));
  {
    vennic::LibraryStore first(folder());
    if (first.persistenceError()) fail("a file that decodes did not load:", *first.persistenceError());
    // Gone, so that the save writes the file whether or not loading changed anything.
    g_unlink(file.c_str());
    first.save();
    first.waitForPendingWrite();
    if (first.message()) fail("the save failed:", *first.message());

    vennic::LibraryStore second(folder());
    if (second.persistenceError()) fail("the file written did not load:", *second.persistenceError());
    expectSameRecords(first, second);
  }
  // What the writer handed back to the main loop is dropped there.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_unlink(file.c_str());
  return 0;
}
