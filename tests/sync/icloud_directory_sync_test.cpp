#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>

#include "library/app_settings.h"
#include "library/library_store.h"
#include "library/localization.h"
#include "sync/icloud_directory_sync.h"
#include "sync/sync_folder.h"
#include "sync/sync_write_lock.h"
#include "sync_test_support.h"

namespace vennic {
namespace {

using test::document;
using test::entry;
using test::failed;

class DirectorySyncTest : public test::SyncFolderFixture {
 protected:
  void SetUp() override {
    SyncFolderFixture::SetUp();
    defaults_ = std::make_unique<Defaults>(base_ + "/defaults.ini");
    library_ = base_ + "/library";
    std::filesystem::create_directories(library_);
    settings_ = std::make_unique<AppSettings>(*defaults_);
    limits_.files = options_;
    makeController();
  }
  void TearDown() override {
    controller_.reset();
    store_.reset();
    settings_.reset();
    defaults_.reset();
    SyncFolderFixture::TearDown();
  }
  void makeController() {
    controller_ = std::make_unique<ICloudDirectorySync>(*defaults_, limits_);
    controller_->signalChanged.connect([this] { ++changes_; });
  }
  LibraryStore& store() {
    if (!store_) store_ = std::make_unique<LibraryStore>(library_);
    return *store_;
  }
  void choose() { ASSERT_TRUE(SyncFolder::choose(*defaults_, folder_).ok()); }
  void run(CancellationToken token = {}) {
    runUntilComplete(controller_->synchronize(store(), *settings_, std::move(token)));
  }
  std::string writer() { return store().syncState().writer; }
  std::string ownFile(const char* name) { return root() + "/" + writer() + "/" + name; }

  std::unique_ptr<Defaults> defaults_;
  std::string library_;
  SyncLimits limits_;
  std::unique_ptr<AppSettings> settings_;
  std::unique_ptr<ICloudDirectorySync> controller_;
  std::unique_ptr<LibraryStore> store_;
  int changes_ = 0;
};

TEST_F(DirectorySyncTest, StartsWaitingAndSaysOffWhenSwitchedOff) {
  EXPECT_EQ(controller_->status(), L("等待同步"));
  EXPECT_FALSE(controller_->syncing() || controller_->lastSync() || controller_->diagnostic() ||
               controller_->directoryURL());
  settings_->setICloudSyncEnabled(false);
  run();
  EXPECT_EQ(controller_->status(), L("已关闭"));
  EXPECT_FALSE(controller_->syncing());
}

TEST_F(DirectorySyncTest, NoFolderOrNoMarkerIsNotAvailable) {
  run();
  EXPECT_EQ(controller_->status(), L("请登录 iCloud 并开启 iCloud Drive，本地资料仍可使用。"));
  EXPECT_FALSE(controller_->syncing() || controller_->diagnostic() || controller_->directoryURL());

  defaults_->setString(SyncFolder::kFolderKey, folder_);  // a folder without its marker
  run();
  EXPECT_EQ(controller_->status(), L("请登录 iCloud 并开启 iCloud Drive，本地资料仍可使用。"));
  // A FIFO in place of the marker (an unmounted share looks alike): no block, no account.
  std::filesystem::create_directories(folder_ + "/Sync");
  ASSERT_EQ(mkfifo((folder_ + "/Sync/folder-id").c_str(), 0600), 0);
  run();
  EXPECT_EQ(controller_->status(), L("请登录 iCloud 并开启 iCloud Drive，本地资料仍可使用。"));
  EXPECT_FALSE(store().syncState().directoryAccountID);
  EXPECT_FALSE(std::filesystem::exists(root()));
}

TEST_F(DirectorySyncTest, ARunBindsBacksUpExchangesAndImports) {
  store().save();  // a library file to back up
  store().waitForPendingWrite();
  choose();
  // Another computer's subscription waits in the folder.
  LibraryStore other(base_ + "/other-library");
  other.save();
  const LibrarySyncDocument theirs = other.syncState().document;
  place(this->other("subscriptions.json"), theirs);

  run();
  EXPECT_EQ(controller_->status(), L("已同步"));
  EXPECT_TRUE(controller_->lastSync());
  EXPECT_FALSE(controller_->diagnostic());
  EXPECT_FALSE(controller_->syncing());
  EXPECT_EQ(controller_->directoryURL(), folder_);
  EXPECT_EQ(store().syncState().directoryAccountID, SyncFolder::accountID(folder_));
  EXPECT_TRUE(std::filesystem::exists(library_ + "/library-before-icloud.json"));
  for (const char* name : {"subscriptions.json", "articles.json", "reading-state.json"}) {
    EXPECT_TRUE(std::filesystem::exists(ownFile(name))) << name;
  }
  // Both computers' samples have the same feed keys; the library holds them once, in key order.
  EXPECT_EQ(store().feeds().size(), 2u);
  EXPECT_LT(LibrarySyncState::feedKey(store().feeds()[0].url), LibrarySyncState::feedKey(store().feeds()[1].url));

  // Nothing changed anywhere: the next run writes nothing.
  const auto before = test::statOf(ownFile("articles.json"));
  run();
  EXPECT_EQ(controller_->status(), L("已同步"));
  EXPECT_EQ(test::statOf(ownFile("articles.json")).st_ino, before.st_ino);
}

TEST_F(DirectorySyncTest, AnotherAccountEndsTheRunWithItsMessageAndTouchesNoFile) {
  choose();
  run();
  ASSERT_TRUE(store().syncState().directoryAccountID);
  std::string other = base_ + "/other";
  std::filesystem::create_directories(other);
  ASSERT_TRUE(SyncFolder::choose(*defaults_, other).ok());
  run();
  EXPECT_EQ(controller_->status(), failed(library_sync_error::errorDescription(LibrarySyncError::changedAccount)));
  EXPECT_EQ(controller_->diagnostic(), "changedAccount");
  EXPECT_EQ(controller_->directoryURL(), folder_);  // kept from the run that got there
  EXPECT_FALSE(std::filesystem::exists(other + "/Sync/v1"));
  EXPECT_FALSE(controller_->syncing());
}

// Two computers chose the folder before the sync tool carried the first marker across: it kept one
// and renamed the other. The library bound to the renamed one syncs on.
TEST_F(DirectorySyncTest, ARenamedMarkerOfTheBindingIsTheSameFolder) {
  choose();
  run();
  const std::string bound = *store().syncState().directoryAccountID;
  std::filesystem::rename(folder_ + "/Sync/folder-id", folder_ + "/Sync/folder-id.sync-conflict-20261219-160708-PVCXD2S");
  test::writeFile(folder_ + "/Sync/folder-id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F\n");
  run();
  EXPECT_EQ(controller_->status(), L("已同步"));
  EXPECT_EQ(store().syncState().directoryAccountID, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_NE(bound, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

// What a run that got through every step shows, when something was left out or is still on its way.
TEST_F(DirectorySyncTest, FinalStatusesAndDiagnostics) {
  choose();
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::function<std::string()> status;
    const char* diagnostic;  // a part of it; none when empty
  };
  const std::string bad = "Sync/v1/" + std::string(test::kThere) + "/articles.json";
  const Case cases[] = {
      {"a damaged file of another computer", [&] { test::writeFile(other("articles.json"), "{\"version\": 1, \"ent"); },
       [] { return std::string(); }, "JsonError"},
      {"a newer file of another computer",
       [&] {
         LibrarySyncDocument newer;
         newer.version = 2;
         place(other("articles.json"), newer);
       },
       [] { return failed(library_sync_error::errorDescription(LibrarySyncError::newerFormat)); }, "newerFormat"},
      {"a file still on its way", [&] { test::writeFile(other("articles.json.nextcloud"), ""); },
       [] { return L("正在下载 iCloud 资料，稍后自动合并。"); }, ""},
      {"an entry this version cannot read",
       [&] {
         place(other("subscriptions.json"),
               document({{"feed:" + std::string(64, 'a'), entry(R"({"id":"00000000-0000-0000-0000-000000000000","policy":"never","title":"T","url":"https://x.example/"})", 900000000)}}));
       },
       [] { return std::string(); }, "entry feed:aaaa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(other());
    c.plant();
    run();
    const std::string expected = c.status();
    if (expected.empty()) {
      EXPECT_TRUE(controller_->status().starts_with(failed("")));
    } else {
      EXPECT_EQ(controller_->status(), expected);
    }
    if (*c.diagnostic) {
      ASSERT_TRUE(controller_->diagnostic());
      EXPECT_NE(controller_->diagnostic()->find(c.diagnostic), std::string::npos) << *controller_->diagnostic();
      if (std::string(c.name).find("file") != std::string::npos) {
        EXPECT_NE(controller_->diagnostic()->find(bad), std::string::npos) << *controller_->diagnostic();
      }
    } else {
      EXPECT_FALSE(controller_->diagnostic());
    }
    EXPECT_FALSE(controller_->lastSync());
    EXPECT_FALSE(controller_->syncing());
    // The run went on through the write: this computer's files are there.
    EXPECT_TRUE(std::filesystem::exists(ownFile("reading-state.json")));
  }
  // The entry stays in the document and in this computer's files, for computers that can read it,
  // and every run says so, until an edit of the subscription here stamps it again.
  std::filesystem::remove_all(other());
  run();
  EXPECT_TRUE(controller_->status().starts_with(failed("")));
  auto subscriptions = SyncFile::decode(*test::readFile(ownFile("subscriptions.json")), "s");
  ASSERT_TRUE(subscriptions);
  EXPECT_TRUE(subscriptions->entries.contains("feed:" + std::string(64, 'a')));
}

// A run notices its task's cancellation after each of its first three background steps; files
// written by then stay. Cancelled during the last step, the upload check, it ends as usual.
TEST_F(DirectorySyncTest, CancellationEndsTheRunAfterTheCurrentStep) {
  choose();
  // Cancel at each moment the store's sync state changes during a run: the binding, the save
  // before the write, the import.
  std::vector<std::string> outcomes;
  for (int moment = 0; moment < 8; ++moment) {
    std::filesystem::remove_all(root());
    CancellationToken token;
    int seen = 0;
    sigc::connection connection = store().signalChanged(LibraryStore::Field::syncState).connect([&] {
      if (seen++ == moment) token.cancel();
    });
    if (moment == 0) token.cancel();
    run(token);
    connection.disconnect();
    EXPECT_FALSE(controller_->syncing());
    const bool written = std::filesystem::exists(ownFile("subscriptions.json"));
    if (controller_->status() == L("等待同步")) {
      outcomes.push_back(written ? "cancelled after writing" : "cancelled before writing");
    } else {
      EXPECT_EQ(controller_->status(), L("已同步"));
      EXPECT_TRUE(written);
      outcomes.push_back("completed");
    }
  }
  EXPECT_EQ(outcomes.front(), "cancelled before writing");
  EXPECT_EQ(outcomes.back(), "completed");
  // Once a moment lets the run complete, every later one does too.
  auto completed = std::find(outcomes.begin(), outcomes.end(), "completed");
  EXPECT_TRUE(std::all_of(completed, outcomes.end(), [](const std::string& o) { return o == "completed"; }));

  // Switched off meanwhile: "已关闭".
  CancellationToken token;
  bool switched = false;
  sigc::connection connection = store().signalChanged(LibraryStore::Field::syncState).connect([&] {
    if (!switched) settings_->setICloudSyncEnabled(false);
    switched = true;
  });
  run(token);
  connection.disconnect();
  EXPECT_EQ(controller_->status(), L("已关闭"));
  EXPECT_FALSE(controller_->syncing());
}

// A step that never comes back (a dead network mount) ends the run in time, and later runs end at
// once until that thread returns.
TEST_F(DirectorySyncTest, AStuckStepEndsTheRunAndHoldsOffLaterOnesUntilItReturns) {
  limits_.step = std::chrono::milliseconds(50);
  limits_.files.lockWait = std::chrono::seconds(20);
  makeController();
  choose();
  // Under a loaded machine even a free step can outlast 50 ms: run until one run gets through.
  const auto runUntilSynced = [&] {
    const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    do {
      g_main_context_iteration(nullptr, FALSE);
      run();
    } while (controller_->status() != L("已同步") && g_get_monotonic_time() < deadline);
  };
  runUntilSynced();
  ASSERT_EQ(controller_->status(), L("已同步"));
  // Another writer of this folder holds the lock: the write step waits.
  const std::string lock = SyncWriteLock::path(root() + "/" + writer(), options_.lockFolder);
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  run();
  const std::string stuck = failed(directory_sync_error::errorDescription(DirectorySyncError::unreadableDirectory));
  EXPECT_EQ(controller_->status(), stuck);
  ASSERT_TRUE(controller_->diagnostic());
  EXPECT_NE(controller_->diagnostic()->find("write"), std::string::npos);
  EXPECT_NE(controller_->diagnostic()->find(writer()), std::string::npos);
  EXPECT_FALSE(controller_->syncing());
  const std::string diagnostic = *controller_->diagnostic();
  run();  // the worker is still blocked: at once, the same
  EXPECT_EQ(controller_->status(), stuck);
  EXPECT_EQ(controller_->diagnostic(), diagnostic);

  close(fd);  // the worker gets the lock, finishes, and its late result is dropped
  runUntilSynced();
  EXPECT_EQ(controller_->status(), L("已同步"));
}

TEST_F(DirectorySyncTest, ARunInProgressOrAnUnreadableLibraryReturnsAtOnce) {
  choose();
  bool firstDone = false;
  spawn([&]() -> Task<> {
    co_await controller_->synchronize(store(), *settings_);
    firstDone = true;
  });
  ASSERT_TRUE(controller_->syncing());  // waiting for the marker read
  int before = changes_;
  std::string status = controller_->status();
  run();  // the second run returns without touching anything
  EXPECT_EQ(changes_, before);
  EXPECT_EQ(controller_->status(), status);
  while (!firstDone) g_main_context_iteration(nullptr, TRUE);

  store_.reset();  // writes what it still had to
  test::writeFile(library_ + "/library.json", "{not json");
  ASSERT_TRUE(store().persistenceError());
  status = controller_->status();
  before = changes_;
  run();
  EXPECT_EQ(controller_->status(), status);
  EXPECT_EQ(changes_, before);
}

}  // namespace
}  // namespace vennic
