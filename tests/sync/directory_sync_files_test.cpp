/*
 * Exercises the reading and writing of a shared sync folder against real files on disk. A test
 * plants files below root(), which is Sync/v1 inside folder_, either in own(), the folder of
 * writer kHere, or in other(), the folder of kThere. It then calls the fixture's read or write and
 * looks at the merged document, the list of skipped files, the error, and what is left on disk.
 * The calls share the fixture's cache_, options_ and token_, so a test changes these before the
 * call that should feel them. Errors are checked by kind and also by the path in their diagnostic.
 * The last test works one level lower, on the byte comparison of a single opened file.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <set>

#include "sync/sync_write_lock.h"
#include "sync_test_support.h"

namespace vennic {
namespace {

using test::document;
using test::entry;
using test::kHere;
using test::kThere;

// Adds a shorthand to the shared fixture for tests that care only about which entries came
// through, not about their values, times or skipped files.
class DirectorySyncFilesTest : public test::SyncFolderFixture {
 protected:
  // The keys a read merged.
  std::set<std::string> keysRead() {
    auto result = read();
    // A failed read is recorded here and the function still returns, with an empty set;
    // ASSERT_TRUE can't be used because it needs a function returning void. The text after << is
    // evaluated only when the check fails, so error() is not called on a good result.
    EXPECT_TRUE(result) << result.error().diagnostic();
    std::set<std::string> keys;
    if (result) {
      for (const auto& [key, value] : result->document.entries) keys.insert(key);
    }
    return keys;
  }
};

// The colon is part of the prefix: "feedx" begins with "feed" but is no feed key. Keys with an
// unknown prefix fall through to reading-state.json, so an entry of a new kind still has a file to
// live in.
TEST_F(DirectorySyncFilesTest, KeysGoToTheirFiles) {
  EXPECT_EQ(DirectorySyncFiles::syncFileName("feed:x"), "subscriptions.json");
  EXPECT_EQ(DirectorySyncFiles::syncFileName("article:x"), "articles.json");
  for (const char* key : {"read:x", "star:x", "later:x", "other:x", "feedx"}) {
    EXPECT_EQ(DirectorySyncFiles::syncFileName(key), "reading-state.json") << key;
  }
}

TEST_F(DirectorySyncFilesTest, AMissingOrEmptyRootReadsAsAnEmptyDocument) {
  // Nothing has created the root yet, and that must count as "no entries so far", not as an error,
  // or the first sync of a new folder could not start.
  auto result = read();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->document.entries.empty());
  EXPECT_EQ(result->document.version, 1);
  EXPECT_FALSE(result->waitingForDownload);
  std::filesystem::create_directories(root());
  EXPECT_TRUE(keysRead().empty());
}

// What a read takes from the folder, name by name: each case plants a file holding one key, named
// after the case.
TEST_F(DirectorySyncFilesTest, ReadTakesSyncFilesAndConflictCopiesAtAnyDepthAndNothingElse) {
  std::filesystem::create_directories(base_ + "/elsewhere");
  place(base_ + "/elsewhere/articles.json", document({{"outside", entry("1")}}));
  // The path doubles as the entry's key, so a wrong result names the file that caused it.
  struct Case {
    const char* path;  // below the sync root
    bool merged;
  };
  const Case cases[] = {
      {"W1/subscriptions.json", true},
      {"W1/articles.json", true},
      {"W1/reading-state.json", true},
      {"articles.json", true},                      // directly in the root
      {"a/b/c/reading-state.json", true},           // deep
      {".hidden/articles.json", true},              // hidden folders too
      {"W1/articles.json.d/reading-state.json", true},
      {"W1/reading-state.sync-conflict-20261219-160708-PVCXD2S.json", true},
      {"W1/reading-state (conflicted copy 2026-12-19 160708).json", true},
      {"W1/articles (host's conflicted copy 2026-12-19).json", true},
      {"W1/articles (host's conflicted copy 2026-12-19) (1).json", true},
      {"W1/subscriptions_conflict-20261219-160708.json", true},
      {"W2/Articles.json", false},                  // letter case counts
      {"W2/articles.JSON", false},
      {"W2/articles.json.bak", false},
      {"W2/.syncthing.articles.json.tmp", false},   // other tools' temporary names
      {"W2/~syncthing~articles.json.tmp", false},
      {"W2/.articles.json.Xy12Ab", false},          // rsync
      {"W2/.~articles.json.k3Zq9a.tmp", false},     // ours
      {"W2/articles.sync-conflict-.json", false},
      {"W2/articles (copy).json", false},
      {"W2/notes.json", false},
  };
  for (const Case& c : cases) place(root() + "/" + c.path, document({{c.path, entry("1")}}));
  // A link named like a sync file, a linked folder, a FIFO and a folder named like a file.
  std::filesystem::create_directories(root() + "/W3");
  // Both links lead to the one file that holds the key "outside", so a single check below covers
  // the linked file and the linked folder.
  ASSERT_EQ(symlink((base_ + "/elsewhere/articles.json").c_str(), (root() + "/W3/articles.json").c_str()), 0);
  ASSERT_EQ(symlink((base_ + "/elsewhere").c_str(), (root() + "/W3/linked").c_str()), 0);
  // Opening a FIFO for reading in the ordinary way blocks until a writer appears, and none does
  // here: a read that opened it so would hang instead of failing.
  ASSERT_EQ(mkfifo((root() + "/W3/reading-state.json").c_str(), 0600), 0);
  std::filesystem::create_directories(root() + "/W3/subscriptions.json");

  const std::set<std::string> keys = keysRead();
  for (const Case& c : cases) EXPECT_EQ(keys.contains(c.path), c.merged) << c.path;
  EXPECT_FALSE(keys.contains("outside"));
  // Twelve cases are marked as merged. The exact count also rules out keys that no case names,
  // such as anything picked up from W3.
  EXPECT_EQ(keys.size(), 12u);
}

TEST_F(DirectorySyncFilesTest, APlaceholderMeansAFileIsStillOnItsWay) {
  place(other("articles.json"), document({{"k", entry("1")}}));
  // The placeholder is the sync file's full name with a suffix added, and it is empty. It sets the
  // waiting flag but is no error: the complete file beside it is merged in the same read.
  test::writeFile(other("reading-state.json.nextcloud"), "");
  test::writeFile(other("notes.json.nextcloud"), "");
  auto result = read();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->waitingForDownload);
  EXPECT_TRUE(result->document.entries.contains("k"));
}

// One bad file in another computer's folder must not stop every computer's sync for good: it is
// skipped and reported, and everything else is merged.
TEST_F(DirectorySyncFilesTest, BadFilesAreSkippedAndNamedAndTheRestIsMerged) {
  place(other("subscriptions.json"), document({{"good", entry("1")}}));
  const std::string valid = test::encoded(document({{"padded", entry("1")}}));
  struct Case {
    const char* writer;
    std::string bytes;
    // truncate extends a file with a hole that reads as zeros, so a file over the limit costs
    // hardly any disk space or time.
    std::optional<std::int64_t> size;  // made sparse to this size
    std::string diagnostic;
  };
  LibrarySyncDocument newer = document({{"newer", entry("1")}});
  // The entry itself is valid and only the version is too high, so its absence from the result
  // shows that the version alone rules out the whole file.
  newer.version = 2;
  const Case cases[] = {
      {"33333333-3333-4333-8333-333333333331", valid.substr(0, valid.size() / 2), std::nullopt, "JsonError"},
      {"33333333-3333-4333-8333-333333333332", R"({"version": 1, "entries": {"k": {"time": "x"}}})", std::nullopt, "JsonError"},
      {"33333333-3333-4333-8333-333333333333", "", DirectorySyncFiles::maxSyncFileSize + 1, "tooLarge"},
      {"33333333-3333-4333-8333-333333333334", test::encoded(newer), std::nullopt, "newerFormat"},
  };
  for (const Case& c : cases) {
    const std::string path = root() + "/" + c.writer + "/articles.json";
    test::writeFile(path, c.bytes);
    if (c.size) {
      ASSERT_EQ(truncate(path.c_str(), *c.size), 0);
    }
  }
  // Exactly at the limit is fine.
  std::string padded = valid;
  // The spaces go in before the last byte, where JSON allows white space. The length becomes
  // valid.size() + (maxSyncFileSize - valid.size()), exactly maxSyncFileSize, while the third case
  // above is one byte longer and is refused.
  padded.insert(padded.size() - 1, std::string(DirectorySyncFiles::maxSyncFileSize - valid.size(), ' '));
  test::writeFile(root() + "/44444444-4444-4444-8444-444444444444/articles.json", padded);

  auto result = read();
  ASSERT_TRUE(result) << result.error().diagnostic();
  EXPECT_TRUE(result->document.entries.contains("good"));
  EXPECT_TRUE(result->document.entries.contains("padded"));
  EXPECT_FALSE(result->document.entries.contains("newer"));
  // The equal count also shows that neither the good file nor the padded one was reported.
  ASSERT_EQ(result->skipped.size(), std::size(cases));
  for (const Case& c : cases) {
    // Failures carry the path relative to the chosen folder, beginning with Sync/v1, not the
    // absolute path used for planting.
    const std::string path = std::string("Sync/v1/") + c.writer + "/articles.json";
    auto found = std::find_if(result->skipped.begin(), result->skipped.end(),
                              [&](const SyncFailure& f) { return f.path == path; });
    ASSERT_NE(found, result->skipped.end()) << path;
    EXPECT_TRUE(found->diagnostic().starts_with(c.diagnostic)) << found->diagnostic();
    EXPECT_NE(found->diagnostic().find(path), std::string::npos);
  }
}

// An entry stamped after the year 9999 would hold its key for ever: it alone is left out, and named.
TEST_F(DirectorySyncFilesTest, AnEntryFromTheFarFutureIsLeftOutAndNamed) {
  // The stamp is kLatestTime itself, so the limit is exclusive: an entry at that very time is
  // already left out. The second entry shows that the rest of the same file still counts.
  place(other("reading-state.json"), document({{"read:late", entry("true", LibrarySyncEntry::kLatestTime.sinceReferenceDate)},
                                               {"read:fine", entry("true")}}));
  auto result = read();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->document.entries.contains("read:fine"));
  EXPECT_FALSE(result->document.entries.contains("read:late"));
  ASSERT_EQ(result->skipped.size(), 1u);
  EXPECT_NE(result->skipped[0].diagnostic().find("read:late"), std::string::npos);
  EXPECT_NE(result->skipped[0].diagnostic().find("reading-state.json"), std::string::npos);
  // The file has not changed since the first read, so its content may come from cache_; the report
  // must not depend on decoding it afresh.
  ASSERT_EQ(read()->skipped.size(), 1u);  // said again while the file is there
}

// A linked root fails both directions, because everything would go through it. A link one level
// down fails only the write that needs that folder; a read passes over it and succeeds with what
// remains.
TEST_F(DirectorySyncFilesTest, ALinkInPlaceOfTheRootOrTheOwnFolderIsRefusedAndNothingIsWrittenThroughIt) {
  const std::string target = base_ + "/target";
  std::filesystem::create_directories(target + "/" + kHere);
  place(target + "/" + kHere + "/articles.json", document({{"planted", entry("1")}}));
  std::filesystem::create_directories(folder_ + "/Sync");
  ASSERT_EQ(symlink(target.c_str(), root().c_str()), 0);
  for (bool reading : {true, false}) {
    SCOPED_TRACE(reading ? "read" : "write");
    auto failure = reading ? read().error() : write(document({{"k", entry("1")}})).error();
    EXPECT_TRUE(failure.is(DirectorySyncError::unreadableDirectory));
    EXPECT_NE(failure.diagnostic().find("Sync/v1"), std::string::npos) << failure.diagnostic();
  }

  // A link in place of this computer's own folder.
  std::filesystem::remove(root());
  std::filesystem::create_directories(root());
  ASSERT_EQ(symlink((target + "/" + kHere).c_str(), own().c_str()), 0);
  auto failure = write(document({{"feed:k", entry("1")}}));
  ASSERT_FALSE(failure);
  EXPECT_TRUE(failure.error().is(DirectorySyncError::unreadableDirectory));
  EXPECT_NE(failure.error().diagnostic().find(kHere), std::string::npos);
  // Another computer's folder that is a link is not followed by a read.
  EXPECT_TRUE(keysRead().empty());
  // The target is untouched.
  std::set<std::string> names;
  // The iterator also returns names that start with a dot, so a temporary file left behind in the
  // target would show up here as well as a finished one.
  for (const auto& item : std::filesystem::directory_iterator(target + "/" + kHere)) names.insert(item.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"articles.json"}));
}

// Both refusals come before the first folder is made, which is why even Sync must be missing at
// the end. The version is checked on the document handed in, not only on files found on disk.
TEST_F(DirectorySyncFilesTest, WriteRefusesABadWriterOrVersionBeforeTouchingAnything) {
  EXPECT_TRUE(write(document({}), "not-a-uuid").error().is(DirectorySyncError::invalidDeviceIdentifier));
  LibrarySyncDocument newer;
  newer.version = 2;
  auto failure = write(newer);
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error().kind, SyncFailure::Kind::library);
  EXPECT_EQ(failure.error().library, LibrarySyncError::newerFormat);
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/Sync"));
}

TEST_F(DirectorySyncFilesTest, WriteSplitsByPrefixKeepsWhatIsOnDiskAndRewritesOnlyChanges) {
  // This entry is on disk but not in the input below, as after a library has lost it. A write
  // merges the own files first, so the entry must survive in the file and appear in the returned
  // document.
  place(own("reading-state.json"), document({{"read:old", entry("true", 5, kHere)}}));
  // One key for each prefix and one unknown. "star:a" has no value, yet its key must reach the
  // file like the others.
  const LibrarySyncDocument input = document({{"feed:f", entry("{}")}, {"article:a", entry("{}")},
                                               {"read:a", entry("true")}, {"star:a", entry(std::nullopt)},
                                               {"later:a", entry("false")}, {"other:a", entry("1")}});
  auto written = write(input);
  ASSERT_TRUE(written) << written.error().diagnostic();
  EXPECT_TRUE(written->document.entries.contains("read:old"));  // from disk, and kept there
  auto fileKeys = [&](const char* name) {
    auto bytes = test::readFile(own(name));
    std::set<std::string> keys;
    // A missing file gives an empty set, which then differs from the expected keys and fails the
    // comparison.
    if (!bytes) return keys;
    auto decoded = SyncFile::decode(*bytes, name);
    EXPECT_TRUE(decoded);
    for (const auto& [key, value] : decoded->entries) keys.insert(key);
    return keys;
  };
  EXPECT_EQ(fileKeys("subscriptions.json"), (std::set<std::string>{"feed:f"}));
  EXPECT_EQ(fileKeys("articles.json"), (std::set<std::string>{"article:a"}));
  EXPECT_EQ(fileKeys("reading-state.json"),
            (std::set<std::string>{"read:a", "star:a", "later:a", "other:a", "read:old"}));
  // The exact bytes matter, not just the entries: whether a file is rewritten is decided by
  // comparing bytes, so the same entries must be encoded the same way each time.
  EXPECT_EQ(*test::readFile(own("articles.json")), test::encoded(document({{"article:a", entry("{}")}})));
  for (const char* name : {"subscriptions.json", "articles.json", "reading-state.json"}) {
    EXPECT_EQ(test::statOf(own(name)).st_mode & 0777, 0600u) << name;  // they hold the reading history
  }

  // The same document again, from a fresh cache too: no file is touched.
  auto before = test::statOf(own("articles.json"));
  ASSERT_TRUE(write(input));
  // With an empty cache the write has nothing remembered to rely on and must find from the files
  // themselves that they are up to date.
  cache_ = SyncFileCache();
  ASSERT_TRUE(write(input));
  auto after = test::statOf(own("articles.json"));
  // Replacing the file would give it another inode. The change time is compared too, since it
  // moves even when a program sets the modification time back.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(before.st_ctim.tv_nsec, after.st_ctim.tv_nsec);

  // One flag more rewrites only its file.
  LibrarySyncDocument more = input;
  more.entries.insert_or_assign("star:b", entry("true"));
  auto third = write(more);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->written, (std::vector<std::string>{"reading-state.json"}));
  EXPECT_EQ(test::statOf(own("articles.json")).st_ino, before.st_ino);
}

TEST_F(DirectorySyncFilesTest, OwnConflictCopiesAreMergedAndRemovedOthersAreLeftToTheirOwner) {
  place(own("articles.json"), document({{"article:a", entry("1", 1, kHere)}}));
  const std::string ownCopy = own("articles.sync-conflict-20261219-160708-PVCXD2S.json");
  // The second key doesn't belong in an articles file. Merging goes by the entry's key and not by
  // the name of the file that held it, so it has to end up in subscriptions.json.
  place(ownCopy, document({{"article:b", entry("2", 1, kHere)}, {"feed:wrong-file", entry("3", 1, kHere)}}));
  const std::string brokenCopy = own("articles (conflicted copy 2026-12-19 160708).json");
  test::writeFile(brokenCopy, "{ truncated");
  const std::string otherCopy = other("articles.sync-conflict-20261219-160708-PVCXD2S.json");
  place(otherCopy, document({{"article:c", entry("4")}}));

  // The local variable hides the method of the same name, hence this->.
  auto read = this->read();
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->document.entries.contains("article:c"));
  // The copy may be removed only because both its entries are now in the own files. The broken
  // copy can't be merged, so deleting it would lose whatever it still holds.
  auto written = write(read->document);
  ASSERT_TRUE(written) << written.error().diagnostic();
  EXPECT_TRUE(written->document.entries.contains("article:b"));
  EXPECT_FALSE(std::filesystem::exists(ownCopy));       // its content is in our files now
  EXPECT_TRUE(std::filesystem::exists(brokenCopy));     // unreadable: kept, and reported
  ASSERT_EQ(written->skipped.size(), 1u);
  EXPECT_NE(written->skipped[0].diagnostic().find("conflicted copy"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(otherCopy));      // left to its owner
  auto subscriptions = SyncFile::decode(*test::readFile(own("subscriptions.json")), "s");
  ASSERT_TRUE(subscriptions);
  EXPECT_TRUE(subscriptions->entries.contains("feed:wrong-file"));  // in its own file, this same write
}

TEST_F(DirectorySyncFilesTest, AnOwnFileThatCannotBeReadIsNeverOverwritten) {
  LibrarySyncDocument newer = document({{"article:x", entry("1")}});
  newer.version = 2;
  const std::string bytes = test::encoded(newer);
  test::writeFile(own("articles.json"), bytes);
  // The feed entry could be written without trouble, but subscriptions.json must not appear: the
  // own files are all read before the first is written, so one unreadable file stops the write
  // with nothing changed.
  auto written = write(document({{"article:y", entry("1")}, {"feed:f", entry("1")}}));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().library, LibrarySyncError::newerFormat);
  EXPECT_NE(written.error().diagnostic().find(std::string(kHere) + "/articles.json"), std::string::npos);
  EXPECT_EQ(*test::readFile(own("articles.json")), bytes);  // a newer version's file survives a downgrade
  EXPECT_FALSE(std::filesystem::exists(own("subscriptions.json")));
}

TEST_F(DirectorySyncFilesTest, LeftoversOfOursGoOthersStay) {
  std::filesystem::create_directories(own());
  // Our temporary names are ".~", the final name, a dot, six characters and ".tmp". The cleanup
  // goes by this pattern and only within the own folder, since in another computer's folder the
  // same pattern may be a write still under way.
  const std::string ours = own(".~reading-state.json.k3Zq9a.tmp");
  const std::string foreign = own(".syncthing.articles.json.tmp");
  test::writeFile(ours, "half");
  test::writeFile(foreign, "theirs");
  test::writeFile(other(".~articles.json.AAAAAA.tmp"), "another computer's");
  ASSERT_TRUE(write(document({})));
  EXPECT_FALSE(std::filesystem::exists(ours));
  EXPECT_TRUE(std::filesystem::exists(foreign));
  EXPECT_TRUE(std::filesystem::exists(other(".~articles.json.AAAAAA.tmp")));
}

TEST_F(DirectorySyncFilesTest, ADocumentOverTheLimitIsNotWritten) {
  place(own("articles.json"), document({{"article:small", entry("1", 1, kHere)}}));
  const auto before = test::statOf(own("articles.json"));
  // This entry gives the write a small file to finish before it reaches the large one. Files go
  // out in the order subscriptions, articles, reading state, and the first failure ends the write,
  // so the three checks at the end find one written, one unchanged and one absent.
  LibrarySyncDocument large = document({{"feed:f", entry("1")}});
  // Base64 makes each value a third larger: 32 MB of values are over 40 MiB in the file.
  for (int i = 0; i < 32; ++i) {
    // A value of 1,048,576 bytes takes 1,398,104 characters in Base64, so 32 of them take
    // 44,739,328, against 41,943,040 for 40 MiB.
    large.entries.insert_or_assign("article:" + std::to_string(i), entry(std::string(1 << 20, 'x')));
  }
  auto written = write(large);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().library, LibrarySyncError::tooLarge);
  EXPECT_TRUE(std::filesystem::exists(own("subscriptions.json")));  // written before the large one
  EXPECT_EQ(test::statOf(own("articles.json")).st_ino, before.st_ino);
  EXPECT_FALSE(std::filesystem::exists(own("reading-state.json")));
}

TEST_F(DirectorySyncFilesTest, AWriteWaitsABoundedTimeForAnotherWriterOfTheFolder) {
  const std::string writerFolder = own();
  // The lock's path is derived from the writer's folder, so this test has to compute it in the
  // same way as the write does, or the two would not meet on one file.
  const std::string lock = SyncWriteLock::path(writerFolder, options_.lockFolder);
  std::filesystem::create_directories(options_.lockFolder);
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);  // a descriptor of its own counts as another holder
  // Shortens the wait so that the test soon sees the write give up; the lock is not released
  // before that.
  options_.lockWait = std::chrono::milliseconds(30);
  auto written = write(document({}));
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().is(DirectorySyncError::unreadableDirectory));
  EXPECT_NE(written.error().diagnostic().find(lock), std::string::npos);
  EXPECT_FALSE(lock.starts_with(folder_));  // never inside the synced tree
  // Closing the only descriptor releases the lock, although the lock file stays. Its mere presence
  // therefore doesn't hold up a writer, and a file left by a crashed process does no harm.
  close(fd);
  EXPECT_TRUE(write(document({})));
}

TEST_F(DirectorySyncFilesTest, UploadIsDoneOnceTheOwnFilesAreThere) {
  // The result has three outcomes: an error when an own file is missing, otherwise true or false.
  // This checks for the error, while the check after the write first requires an answer and then
  // that it is false.
  EXPECT_FALSE(DirectorySyncFiles::waitingForUpload(kHere, folder_));
  // Even an empty document produces the own files, otherwise the upload check that follows would
  // fail.
  ASSERT_TRUE(write(document({})));
  auto waiting = DirectorySyncFiles::waitingForUpload(kHere, folder_);
  ASSERT_TRUE(waiting);
  EXPECT_FALSE(*waiting);
  std::filesystem::remove(own("articles.json"));
  auto missing = DirectorySyncFiles::waitingForUpload(kHere, folder_);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().diagnostic().find("articles.json"), std::string::npos);
}

TEST_F(DirectorySyncFilesTest, AnUnchangedFileIsNotDecodedAgainAReplacedOneIs) {
  place(other("articles.json"), document({{"k", entry("1")}}));
  ASSERT_TRUE(read());
  const auto first = cache_.files.at("Sync/v1/" + std::string(kThere) + "/articles.json").document;
  ASSERT_TRUE(read());
  EXPECT_EQ(cache_.files.at("Sync/v1/" + std::string(kThere) + "/articles.json").document, first);
  // Replaced by rename, as sync tools do, with the same size and modification time.
  const auto before = test::statOf(other("articles.json"));
  // The name "replacement" is no sync file name, and "j" is as long as "k", so the new file has
  // the same size as the old.
  place(other("replacement"), document({{"j", entry("1")}}));
  timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, other("replacement").c_str(), times, 0), 0);
  // After the rename, neither size nor modification time tells the two files apart. A cache that
  // went by these alone would go on serving "k".
  std::filesystem::rename(other("replacement"), other("articles.json"));
  auto again = read();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->document.entries.contains("j"));
  EXPECT_FALSE(again->document.entries.contains("k"));
}

TEST_F(DirectorySyncFilesTest, ACancelledRunStopsBeforeTheNextFile) {
  place(other("articles.json"), document({{"k", entry("1")}}));
  // The token is cancelled before either call starts, so both must look at it before their first
  // file. The failure counts as a cancellation, distinct from a folder that can't be read.
  token_.cancel();
  EXPECT_TRUE(read().error().isCancelled());
  EXPECT_TRUE(write(document({})).error().isCancelled());
  EXPECT_FALSE(std::filesystem::exists(own("subscriptions.json")));
}

// The check that spares rewriting an unchanged file compares it piece by piece, so a difference in
// the last byte, a file of pieces and a half, and a file that grew after it was opened all count.
TEST_F(DirectorySyncFilesTest, AFileHoldsExactlyItsBytesOrNot) {
  // The length is 1,048,576 + 300 + 3 bytes for the character in UTF-8 + 1 for the newline,
  // 1,048,880 in all. That is 304 bytes past 1 MiB, so the comparison ends in a partial piece for
  // piece sizes that are powers of two from 32 up.
  const std::string large = std::string((1 << 20) + 300, 'x') + "\u9605\n";
  // In the two "last byte differs" cases both sides have the same length, so a comparison of sizes
  // can't settle them and the content must be read to its end.
  struct Case {
    const char* name;
    std::string onDisk;
    std::string expected;
    std::string appended;  // after opening
    bool holds;
  } cases[] = {
      {"empty", "", "", "", true},
      {"equal", "{}\n", "{}\n", "", true},
      {"last byte differs", "{}\n", "{} ", "", false},
      {"large and equal", large, large, "", true},
      {"large, last byte differs", large, large.substr(0, large.size() - 1) + "!", "", false},
      {"grew after opening", large, large, "more", false},
      {"other size", "{}", "{}\n", "", false},
  };
  std::filesystem::create_directories(base_ + "/holds");
  auto folder = SyncDirectory::open(base_ + "/holds");
  ASSERT_TRUE(folder);
  for (const Case& c : cases) {
    test::writeFile(base_ + "/holds/file.json", c.onDisk);
    SyncFile::Opened opened = SyncFile::open(*folder, "file.json");
    ASSERT_TRUE(opened.file) << c.name;
    // The append goes to the file that is already open, after its size could have been taken. The
    // expected bytes are still all there at the front, so holds must also notice that more follows
    // them.
    if (!c.appended.empty()) {
      std::ofstream(base_ + "/holds/file.json", std::ios::app | std::ios::binary) << c.appended;
    }
    EXPECT_EQ(opened.file->holds(c.expected), c.holds) << c.name;
  }
}

}  // namespace
}  // namespace vennic
