#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <random>

#include "library/library_file.h"
#include "platform/utf8.h"
#include "store_test_support.h"

namespace vennic {
namespace {

using namespace std::chrono_literals;
using test::makeArticle;
using test::makeFeed;

class LibraryStoreFileTest : public test::StoreTest {};

// Run by the test below in a child process, which it kills at random moments: saves as fast as it
// can, each time with another flag, until killed.
TEST(LibraryStoreFileChild, DISABLED_SavesUntilKilled) {
  const char* folder = std::getenv("VENNIC_CHILD_LIBRARY");
  if (!folder) GTEST_SKIP();
  LibraryStore store(folder);
  const std::string id = store.articles().at(0).id;
  for (int i = 0; i < 100000; ++i) {
    store.star(id);
    if (i % 3 == 0) store.waitForPendingWrite();
  }
}

TEST_F(LibraryStoreFileTest, AKilledSaveLeavesTheOldFileOrTheNew) {
  const Feed feed = makeFeed();
  const std::vector<Article> articles = test::manyArticles(feed, 400, 5000);
  writeLibrary({feed}, articles);

  std::mt19937 random(7);
  std::uniform_int_distribution<int> delay(400, 2500);
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  ASSERT_NE(self, nullptr);
  for (int round = 0; round < 6; ++round) {
    gchar* argv[] = {self, const_cast<gchar*>("--gtest_filter=LibraryStoreFileChild.*"),
                     const_cast<gchar*>("--gtest_also_run_disabled_tests"), nullptr};
    gchar** env = g_environ_setenv(g_get_environ(), "VENNIC_CHILD_LIBRARY", folder_.c_str(), TRUE);
    GPid child = 0;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async(nullptr, argv, env,
                              GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                              nullptr, &child, &error))
        << error->message;
    g_strfreev(env);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    g_spawn_close_pid(child);

    auto read = LibraryFile::read(libraryPath());
    ASSERT_TRUE(read) << "round " << round << ": " << read.error();
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ((*read)->articles.size(), articles.size());
  }
  g_free(self);
  // The children got to write: the file now carries what only a save adds.
  EXPECT_TRUE(test::readFile(libraryPath())->find("\"syncState\"") != std::string::npos);

  // What a killed write left behind is cleared away by the next store.
  LibraryStore store(folder_);
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    EXPECT_EQ(entry.path().filename(), "library.json");
  }
}

TEST_F(LibraryStoreFileTest, HostileTextSurvivesTheRoundTrip) {
  const Feed feed = makeFeed();
  Article hostile = makeArticle(feed, "h1");
  // Bad bytes from a feed pass the boundary first; control characters, separators and NUL are text.
  hostile.title = Utf8::makeValid("cut \xE4\xBD off \xFF\xFE, line\xE2\x80\xA8sep");
  hostile.html = SharedText(std::string("<p>\x01\x02\x1F\x7F \"q\" \\ </p>\0tail", 24));
  writeLibrary({feed}, {});
  {
    LibraryStore store(folder_);
    LibraryStore::SyncImport import{{feed}, {hostile}, {}, {}, {}, {}, store.syncState()};
    store.applySyncImport(std::move(import));
    store.save();
    EXPECT_EQ(store.syncRevision(), 1);
    for (const auto& [key, entry] : store.syncState().document.entries) EXPECT_FALSE(entry.isDeletion()) << key;
    EXPECT_EQ(store.syncState().document.entries.size(), 5u);
  }
  LibraryStore again(folder_);
  ASSERT_FALSE(again.persistenceError()) << *again.persistenceError();
  ASSERT_EQ(again.articles().size(), 1u);
  EXPECT_EQ(again.articles()[0], hostile);
  again.save();
  EXPECT_EQ(again.syncRevision(), 0);
}

// What the store hands out stays valid until control returns to the main loop, even when an edit
// copies a part that a write in flight still reads, and the writer then lets go of the old one.
TEST_F(LibraryStoreFileTest, HandedOutRecordsOutliveAWriteInFlight) {
  const Feed feed = makeFeed();
  writeLibrary({feed}, test::manyArticles(feed, 300, 20000));
  LibraryStore store(folder_);
  store.save();  // the writer now holds the articles
  bool first = true;
  for (const Article& article : store.articles()) {
    store.star(article.id);
    // The write in flight ends before the loop goes on; the main loop has not run.
    if (first) store.waitForPendingWrite();
    first = false;
  }
  store.waitForPendingWrite();
  for (const Article& article : store.articles()) EXPECT_TRUE(article.isStarred) << article.id;

  // Ids handed back to the store may point into the very list the call changes.
  store.save();
  store.setPolicy(store.feeds()[0].id, TranslationPolicy::always);
  store.save();
  store.removeFeed(store.feeds()[0].id);
  EXPECT_TRUE(store.feeds().empty());
  EXPECT_TRUE(store.articles().empty());
}

TEST_F(LibraryStoreFileTest, TheNewestSnapshotWins) {
  LibraryStore store(folder_);
  for (int i = 0; i < 40; ++i) {
    store.storeTranslation("k", std::to_string(i));
    store.save();
  }
  store.waitForPendingWrite();
  LibraryStore again(folder_);
  EXPECT_EQ(again.translations().at("k"), "39");
}

}  // namespace
}  // namespace vennic
