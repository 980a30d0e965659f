#include <sys/stat.h>

#include "library/library_sync_error.h"
#include "platform/json_reader.h"
#include "store_test_support.h"

namespace vennic {
namespace {

using test::ChangeCounter;
using test::makeArticle;
using test::makeFeed;
using test::readFile;
using Field = LibraryStore::Field;

class LibraryStoreTest : public test::StoreTest {};

// The top-level keys of a library file.
std::set<std::string> topLevelKeys(const std::string& json) {
  simdjson::dom::parser parser;
  auto root = JsonReader::parse(parser, json);
  std::set<std::string> keys;
  if (!root) return keys;
  simdjson::dom::object object;
  if (root->get_object().get(object)) return keys;
  for (auto field : object) keys.emplace(field.key);
  return keys;
}

const std::set<std::string> kAllKeys = {"articles",        "contents",        "deletedArticleIDs", "feeds",
                                        "readingProgress", "syncState",       "translations"};

TEST_F(LibraryStoreTest, FirstStartSeedsSamplesAndWritesNothingUntilSaved) {
  const std::string nested = folder_ + "/deep/Vennic";
  LibraryStore store(nested);
  ASSERT_EQ(store.feeds().size(), 2u);
  EXPECT_EQ(store.feeds()[0].policy, TranslationPolicy::automatic);
  EXPECT_EQ(store.feeds()[1].policy, TranslationPolicy::disabled);
  EXPECT_TRUE(store.feeds()[0].url.isHttp());
  EXPECT_TRUE(store.articles().empty());
  EXPECT_EQ(store.syncRevision(), 0);
  EXPECT_FALSE(store.persistenceError());
  // The samples entered the entry document at load, as first stamps.
  EXPECT_EQ(store.syncState().document.entries.size(), 2u);
  EXPECT_EQ(store.file(), nested + "/library.json");
  EXPECT_EQ(store.storageBytes(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/deep"));

  store.save();
  EXPECT_EQ(store.syncRevision(), 0);
  EXPECT_GT(store.storageBytes(), 0);
  EXPECT_EQ(topLevelKeys(*readFile(store.file())), kAllKeys);
}

TEST_F(LibraryStoreTest, FileWithoutSyncStateLoadsAndGetsFirstStamps) {
  const Feed feed = makeFeed();
  writeLibrary({feed}, {makeArticle(feed, "a1")});
  LibraryStore store(folder_);
  ASSERT_FALSE(store.persistenceError()) << *store.persistenceError();
  EXPECT_EQ(store.articles().size(), 1u);
  EXPECT_TRUE(store.deletedArticleIDs().empty());
  EXPECT_TRUE(store.readingProgress().empty());
  const auto writer = Uuid::parse(store.syncState().writer);
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->text(), store.syncState().writer);
  EXPECT_EQ(store.syncState().document.entries.size(), 5u);
  for (const auto& [key, entry] : store.syncState().document.entries) EXPECT_EQ(entry.writer, "baseline");
  EXPECT_EQ(store.syncRevision(), 0);

  store.save();
  EXPECT_EQ(store.syncRevision(), 0);
  store.waitForPendingWrite();
  EXPECT_EQ(topLevelKeys(*readFile(store.file())), kAllKeys);

  // The saved file loads back whole, keeps its writer and stamps nothing new.
  LibraryStore again(folder_);
  EXPECT_EQ(again.syncState().writer, store.syncState().writer);
  EXPECT_EQ(again.syncState().document, store.syncState().document);
  EXPECT_EQ(again.articles(), store.articles());
}

TEST_F(LibraryStoreTest, UnreadableFileIsKeptAndEditsStayInMemory) {
  const Feed feed = makeFeed();
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"not JSON", "{\"feeds\":[}"},
      {"no translations", R"({"feeds":[],"articles":[],"contents":{}})"},
      {"article without html",
       R"({"feeds":[],"articles":[{"id":"a","feedID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"t"}],)"
       R"("contents":{},"translations":{}})"},
      {"broken sync state", R"({"feeds":[],"articles":[],"contents":{},"translations":{},"syncState":{}})"},
  };
  for (const Case& c : cases) {
    test::writeFile(libraryPath(), c.bytes);
    LibraryStore store(folder_);
    ASSERT_TRUE(store.persistenceError()) << c.name;
    EXPECT_TRUE(store.persistenceError()->starts_with("无法读取已保存的资料，暂不覆盖原文件：")) << c.name;
    EXPECT_TRUE(store.feeds().empty()) << c.name;
    ChangeCounter changes(store);
    store.storeTranslation("k", "v");
    store.save();
    store.prepareDirectorySync("account").value();
    EXPECT_EQ(store.translations().size(), 1u);
    EXPECT_EQ(changes.saves(), 1) << "only the account binding touched the sync state";
    store.waitForPendingWrite();
    EXPECT_EQ(readFile(libraryPath()), c.bytes) << c.name;
  }

  // A folder where the file should be cannot be read either.
  std::filesystem::remove(libraryPath());
  std::filesystem::create_directory(libraryPath());
  LibraryStore store(folder_);
  EXPECT_TRUE(store.persistenceError());
}

TEST_F(LibraryStoreTest, OnlySyncedChangesRaiseTheRevision) {
  const Feed feed = makeFeed();
  writeLibrary({feed}, {makeArticle(feed, "a1")});
  LibraryStore store(folder_);
  ChangeCounter changes(store);

  store.storeTranslation("key", "译文");
  store.save();
  store.waitForPendingWrite();
  EXPECT_EQ(store.syncRevision(), 0);
  EXPECT_NE(readFile(store.file())->find("译文"), std::string::npos);

  store.setRead("a1", true);
  EXPECT_EQ(store.syncRevision(), 1);
  EXPECT_EQ(changes[Field::syncRevision], 1);
  EXPECT_EQ(changes.saves(), 2);
}

// Saves run after every operation, also when it changed nothing the file holds; such a save
// keeps the file as it is, but one after any change writes it, as does one that finds the
// written file gone.
TEST_F(LibraryStoreTest, ASaveThatChangesNothingWritesNothing) {
  const Feed feed = makeFeed();
  writeLibrary({feed}, {makeArticle(feed, "a1")});
  {
    LibraryStore first(folder_);
    first.save();  // now the file holds everything a save writes
  }
  LibraryStore store(folder_);
  const auto loaded = test::writtenFile(libraryPath());
  store.save();
  store.setPolicy(feed.id, feed.policy);
  store.apply(LibraryStore::BatchAction::unstar, {"a1"});
  store.setRead("a1", false);
  store.removeFeed(Uuid::random());
  store.waitForPendingWrite();
  EXPECT_EQ(test::writtenFile(libraryPath()), loaded);

  store.setRead("a1", true);
  store.waitForPendingWrite();
  const auto written = test::writtenFile(libraryPath());
  EXPECT_NE(written, loaded);
  store.storeTranslation("k", "v");
  store.storeTranslation("k", "v");
  store.save();
  store.waitForPendingWrite();
  const auto translated = test::writtenFile(libraryPath());
  EXPECT_NE(translated, written);
  store.save();
  store.waitForPendingWrite();
  EXPECT_EQ(test::writtenFile(libraryPath()), translated);

  std::filesystem::remove(libraryPath());
  store.save();
  store.waitForPendingWrite();
  LibraryStore again(folder_);
  EXPECT_TRUE(again.articles().at(0).isRead);
  EXPECT_EQ(again.translations().at("k"), "v");
}

TEST_F(LibraryStoreTest, DeletedFolderIsMadeAgain) {
  const std::string folder = folder_ + "/a/b";
  LibraryStore store(folder);
  store.save();
  store.waitForPendingWrite();
  std::filesystem::remove_all(folder_ + "/a");
  store.save();
  store.waitForPendingWrite();
  EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/library.json"));
  EXPECT_FALSE(store.message());
}

TEST_F(LibraryStoreTest, FailedWriteSetsMessageAndLosesNothing) {
  // A file where the folder should be: no folder can be made, whoever runs the test.
  test::writeFile(folder_ + "/blocker", "x");
  LibraryStore store(folder_ + "/blocker/inner");
  ChangeCounter changes(store);
  store.storeTranslation("k", "v");
  store.save();
  store.waitForPendingWrite();
  ASSERT_TRUE(store.message());
  EXPECT_TRUE(store.message()->starts_with("本地保存失败：")) << *store.message();
  EXPECT_EQ(changes[Field::message], 1);
  EXPECT_EQ(store.translations().at("k"), "v");

  // A failure reaches the main loop by itself too.
  store.setMessage(std::nullopt);
  store.save();
  for (int i = 0; i < 200 && !store.message(); ++i) test::runLoopFor(std::chrono::milliseconds(10));
  EXPECT_TRUE(store.message());
}

TEST_F(LibraryStoreTest, FailedWriteStillCountsTheCapturedChange) {
  const Feed feed = makeFeed();
  writeLibrary({feed}, {makeArticle(feed, "a1")});
  LibraryStore store(folder_);
  // Replace the folder's file by a folder: the rename onto it fails.
  std::filesystem::remove(libraryPath());
  std::filesystem::create_directories(libraryPath() + "/occupied");
  store.setRead("a1", true);
  store.waitForPendingWrite();
  EXPECT_EQ(store.syncRevision(), 1);
  ASSERT_TRUE(store.message());
  EXPECT_TRUE(store.articles()[0].isRead);
}

TEST_F(LibraryStoreTest, PrepareDirectorySyncBacksUpOnceAndGuardsTheAccount) {
  const std::string backup = folder_ + "/library-before-icloud.json";
  {
    // Before the first save: no backup, and the save creates the file.
    LibraryStore store(folder_);
    ASSERT_TRUE(store.prepareDirectorySync("A"));
    EXPECT_FALSE(std::filesystem::exists(backup));
    EXPECT_EQ(store.syncState().directoryAccountID, "A");
    store.waitForPendingWrite();
    EXPECT_TRUE(std::filesystem::exists(libraryPath()));
  }
  std::filesystem::remove(libraryPath());
  const Feed feed = makeFeed();
  writeLibrary({feed}, {makeArticle(feed, "a1")});
  const std::string original = *readFile(libraryPath());
  LibraryStore store(folder_);
  ASSERT_TRUE(store.prepareDirectorySync("A"));
  EXPECT_EQ(readFile(backup), original);

  store.setRead("a1", true);
  ASSERT_TRUE(store.prepareDirectorySync("A"));
  EXPECT_EQ(readFile(backup), original) << "the backup is never replaced";

  store.waitForPendingWrite();
  const std::string saved = *readFile(libraryPath());
  ChangeCounter changes(store);
  auto other = store.prepareDirectorySync("B");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), library_sync_error::toError(LibrarySyncError::changedAccount));
  EXPECT_EQ(other.error().domain, "LibrarySyncError");
  EXPECT_EQ(store.syncState().directoryAccountID, "A");
  EXPECT_EQ(changes.saves(), 0);
  store.waitForPendingWrite();
  EXPECT_EQ(readFile(libraryPath()), saved);
}

// Every sync run starts here; only the first, which makes the backup, waits for the writer, and
// a run that finds the binding as it was changes nothing but still saves.
TEST_F(LibraryStoreTest, PrepareDirectorySyncWaitsOnlyToMakeTheBackup) {
  const Feed feed = makeFeed();
  writeLibrary({feed}, {makeArticle(feed, "a1")});
  LibraryStore store(folder_);
  ASSERT_TRUE(store.prepareDirectorySync("A"));
  store.waitForPendingWrite();

  // A write that fails: a folder stands where the file should be. Its failure reaches `message`
  // either from the main loop or from whatever waits for the writer.
  std::filesystem::remove(libraryPath());
  std::filesystem::create_directories(libraryPath() + "/occupied");
  store.setRead("a1", true);
  ChangeCounter changes(store);
  ASSERT_TRUE(store.prepareDirectorySync("A"));
  EXPECT_FALSE(store.message()) << "waited for the writer";
  EXPECT_EQ(changes.saves(), 1) << "the sync state was changed besides the save";
  store.waitForPendingWrite();
  EXPECT_TRUE(store.message());
}

// The library holds the reading history: the file, the backup and the folders made for them are
// the user's alone, and a backup cut off by a crash is cleared away.
TEST_F(LibraryStoreTest, TheLibraryIsReadableByTheUserAlone) {
  const std::string nested = folder_ + "/made/Vennic";
  auto mode = [](const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 0777;
  };
  {
    LibraryStore store(nested);
    store.save();
    store.waitForPendingWrite();
    ASSERT_TRUE(store.prepareDirectorySync("A"));
    EXPECT_EQ(mode(nested + "/library-before-icloud.json"), 0600u);
    EXPECT_EQ(readFile(nested + "/library-before-icloud.json"), readFile(nested + "/library.json"));
  }
  EXPECT_EQ(mode(folder_ + "/made"), 0700u);
  EXPECT_EQ(mode(nested), 0700u);
  EXPECT_EQ(mode(nested + "/library.json"), 0600u);

  test::writeFile(nested + "/.library-before-icloud.json-AbC123", "{\"feeds\"");
  LibraryStore again(nested);
  EXPECT_FALSE(std::filesystem::exists(nested + "/.library-before-icloud.json-AbC123"));
}

TEST_F(LibraryStoreTest, ContainsNeedsTheSameHtml) {
  const Feed feed = makeFeed();
  const Article stored = makeArticle(feed, "a1", "T", "<p>one</p>");
  writeLibrary({feed}, {stored});
  LibraryStore store(folder_);
  EXPECT_TRUE(store.contains(stored));
  Article changed = stored;
  changed.html = SharedText("<p>two</p>");
  changed.isRead = true;
  EXPECT_FALSE(store.contains(changed));
  store.deleteArticles({"a1"});
  EXPECT_FALSE(store.contains(stored));
}

TEST_F(LibraryStoreTest, EqualValuesNotifyOnlyWhereTheRuleSaysSo) {
  LibraryStore store(folder_);
  ChangeCounter changes(store);
  store.setMessage("m");
  store.setMessage("m");
  EXPECT_EQ(changes[Field::message], 1);
  store.setPendingDeletionIDs({});
  EXPECT_EQ(changes[Field::pendingDeletionIDs], 0);
  store.storeContent("a", CachedContent{"v", {}});
  store.storeContent("a", CachedContent{"v", {}});
  EXPECT_EQ(changes[Field::contents], 2);
  store.save();
  store.save();
  EXPECT_EQ(changes[Field::syncState], 2);
  EXPECT_EQ(changes[Field::syncRevision], 0);
}

}  // namespace
}  // namespace vennic

namespace vennic {
namespace {

TEST(LibraryStoreDefaults, TheProgramsLibraryLivesInTheUserDataFolder) {
  LibraryStore store;
  EXPECT_EQ(store.file(), std::string(g_get_user_data_dir()) + "/Vennic/library.json");
  EXPECT_EQ(LibraryStore::defaultDirectory(), std::string(g_get_user_data_dir()) + "/Vennic");
}

}  // namespace
}  // namespace vennic

namespace vennic {
namespace {

class LibraryStoreImportTest : public test::StoreTest {};

// The folder sync brings another machine's changes in: its own capture runs on a copy of the sync
// state, so the save that ends the import records nothing new and schedules no sync.
TEST_F(LibraryStoreImportTest, AnImportedLibraryIsNoLocalChange) {
  const Feed feed = makeFeed();
  writeLibrary({feed}, {makeArticle(feed, "a1")});
  LibraryStore store(folder_);
  store.requestDeletion({"a1"});
  store.storeContent("a1", CachedContent{"v", {}});

  Article read = store.articles()[0];
  read.isRead = true;
  const Article added = makeArticle(feed, "a2");
  LibrarySyncState state = store.syncState();
  (void)state.capture({feed}, {read, added}, Date::now());

  ChangeCounter changes(store);
  store.applySyncImport(LibraryStore::SyncImport{
      {feed}, {read, added}, store.deletedArticleIDs(), store.contents(), {}, {"a1"}, state});
  EXPECT_EQ(changes[Field::feeds], 0);
  EXPECT_EQ(changes[Field::articles], 1);
  EXPECT_EQ(changes[Field::pendingDeletionIDs], 0);
  EXPECT_EQ(changes[Field::readingProgress], 0);
  EXPECT_EQ(changes[Field::contents], 1);
  EXPECT_EQ(changes[Field::syncState], 1);

  store.save();
  EXPECT_EQ(store.syncRevision(), 0);
  store.waitForPendingWrite();
  LibraryStore again(folder_);
  EXPECT_EQ(again.articles().size(), 2u);
  EXPECT_TRUE(again.articles()[0].isRead);
  EXPECT_EQ(again.syncState().document, store.syncState().document);
}

}  // namespace
}  // namespace vennic
