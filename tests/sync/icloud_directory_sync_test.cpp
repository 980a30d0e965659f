#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "library/app_settings.h"
#include "library/library_store.h"
#include "library/localization.h"
#include "platform/uuid.h"
#include "sync/icloud_directory_sync.h"
#include "sync/sync_folder.h"

#include "temporary_folder.h"

namespace vennic {
namespace {

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const std::string& path) {
  gchar* text = nullptr;
  if (!g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) return {};
  std::string result(text);
  g_free(text);
  return result;
}

class SyncFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = makeTemporaryFolder("vennic-sync");
    defaults_ = std::make_unique<Defaults>(root_ + "/defaults.ini");
    folder_ = root_ + "/shared";
    g_mkdir(folder_.c_str(), 0755);
  }
  void TearDown() override {
    defaults_.reset();
    removeTree(root_);
  }
  std::string marker() const { return folder_ + "/Sync/folder-id"; }

  std::string root_;
  std::string folder_;
  std::unique_ptr<Defaults> defaults_;
};

TEST_F(SyncFolderTest, ChoosingWritesTheMarkerOnceAndRemembersTheFolder) {
  EXPECT_FALSE(SyncFolder::path(*defaults_));
  ASSERT_TRUE(SyncFolder::choose(*defaults_, folder_).ok());
  EXPECT_EQ(SyncFolder::path(*defaults_), folder_);
  auto id = SyncFolder::accountID(folder_);
  ASSERT_TRUE(id);
  EXPECT_TRUE(Uuid::parse(*id));

  // Choosing it again, or on another machine, keeps the identity already there.
  ASSERT_TRUE(SyncFolder::choose(*defaults_, folder_).ok());
  EXPECT_EQ(SyncFolder::accountID(folder_), id);
  EXPECT_EQ(readFile(marker()), *id + "\n");
}

TEST_F(SyncFolderTest, AForeignMarkerIsKeptAndReadUpperCase) {
  g_mkdir(  (folder_ + "/Sync").c_str(), 0755);
  writeFile(marker(), "  e621e1f8-c36c-495a-93fc-0c247a3e6e5f\r\n");
  ASSERT_TRUE(SyncFolder::choose(*defaults_, folder_).ok());
  EXPECT_EQ(SyncFolder::accountID(folder_), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST_F(SyncFolderTest, MarkersThatAreNoIdentityAreRefused) {
  g_mkdir((folder_ + "/Sync").c_str(), 0755);
  const std::string id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
  struct Case {
    const char* name;
    void (*make)(const std::string& marker, const std::string& id, const std::string& root);
  };
  const Case cases[] = {
      {"missing", [](const std::string&, const std::string&, const std::string&) {}},
      {"not a UUID", [](const std::string& m, const std::string&, const std::string&) { writeFile(m, "hello"); }},
      {"oversized", [](const std::string& m, const std::string& id, const std::string&) { writeFile(m, id + std::string(4096, ' ')); }},
      {"a link elsewhere", [](const std::string& m, const std::string& id, const std::string& root) {
         writeFile(root + "/outside", id);
         ASSERT_EQ(symlink((root + "/outside").c_str(), m.c_str()), 0);
       }},
      {"a folder", [](const std::string& m, const std::string&, const std::string&) { g_mkdir(m.c_str(), 0755); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(marker(), id, root_);
    EXPECT_FALSE(SyncFolder::accountID(folder_));
    g_rmdir(marker().c_str());
    g_unlink(marker().c_str());
  }
}

TEST_F(SyncFolderTest, OnlyAnAbsoluteExistingFolderCanBeChosen) {
  EXPECT_FALSE(SyncFolder::choose(*defaults_, "shared").ok());
  EXPECT_FALSE(SyncFolder::choose(*defaults_, root_ + "/missing").ok());
  writeFile(root_ + "/file", "x");
  EXPECT_FALSE(SyncFolder::choose(*defaults_, root_ + "/file").ok());
  EXPECT_FALSE(SyncFolder::path(*defaults_));
}

class DirectorySyncTest : public SyncFolderTest {
 protected:
  void SetUp() override {
    SyncFolderTest::SetUp();
    library_ = root_ + "/library";
    g_mkdir(library_.c_str(), 0755);
    settings_ = std::make_unique<AppSettings>(*defaults_);
    controller_ = std::make_unique<ICloudDirectorySync>(*defaults_);
    controller_->signalChanged.connect([this] { ++changes_; });
  }
  void TearDown() override {
    controller_.reset();
    store_.reset();
    settings_.reset();
    SyncFolderTest::TearDown();
  }
  LibraryStore& store() {
    if (!store_) store_ = std::make_unique<LibraryStore>(library_);
    return *store_;
  }
  void run() { runUntilComplete(controller_->synchronize(store(), *settings_)); }

  std::string library_;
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
  EXPECT_FALSE(store().syncState().directoryAccountID);
}

TEST_F(DirectorySyncTest, AFolderWithItsMarkerBindsTheLibraryAndBacksItUp) {
  store().save();  // a library file to back up
  store().waitForPendingWrite();
  ASSERT_TRUE(SyncFolder::choose(*defaults_, folder_).ok());
  run();
  EXPECT_EQ(store().syncState().directoryAccountID, SyncFolder::accountID(folder_));
  EXPECT_EQ(controller_->directoryURL(), folder_);
  EXPECT_TRUE(g_file_test((library_ + "/library-before-icloud.json").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(controller_->syncing());
  // The exchange itself is not there yet: the run says it did not finish, and why.
  EXPECT_TRUE(controller_->status().starts_with(L("同步未完成：%@").substr(0, 6)));
  EXPECT_TRUE(controller_->diagnostic());
  EXPECT_FALSE(controller_->lastSync());
}

TEST_F(DirectorySyncTest, AnotherAccountEndsTheRunWithItsMessage) {
  ASSERT_TRUE(SyncFolder::choose(*defaults_, folder_).ok());
  run();
  ASSERT_TRUE(store().syncState().directoryAccountID);
  // The user points the program at a different shared folder.
  std::string other = root_ + "/other";
  g_mkdir(other.c_str(), 0755);
  ASSERT_TRUE(SyncFolder::choose(*defaults_, other).ok());
  run();
  EXPECT_NE(store().syncState().directoryAccountID, SyncFolder::accountID(other));
  EXPECT_EQ(controller_->directoryURL(), folder_);  // kept from the run that got there
  EXPECT_TRUE(controller_->diagnostic());
  EXPECT_FALSE(controller_->syncing());
}

TEST_F(DirectorySyncTest, ARunInProgressOrAnUnreadableLibraryReturnsAtOnce) {
  ASSERT_TRUE(SyncFolder::choose(*defaults_, folder_).ok());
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

  writeFile(library_ + "/library.json", "{not json");
  store_ = std::make_unique<LibraryStore>(library_);
  ASSERT_TRUE(store().persistenceError());
  status = controller_->status();
  before = changes_;
  run();
  EXPECT_EQ(controller_->status(), status);
  EXPECT_EQ(changes_, before);
}

}  // namespace
}  // namespace vennic
