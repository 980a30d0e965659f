/*
 * Checks how a folder is chosen for syncing and how its marker, Sync/folder-id, is written, read
 * and refused. A test puts a marker, or something else, in the fixture's temporary folder and then
 * goes through SyncFolder, whose result shows in two places: the marker on disk and the folder
 * remembered in the settings. An existing valid marker wins over an id passed in, and a refused
 * choice must leave the settings without a folder. Ids are compared in upper case, whatever case
 * they were written in.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/uuid.h"
#include "sync/sync_folder.h"
#include "sync_test_support.h"

namespace vennic {
namespace {

using test::readFile;
using test::writeFile;

class SyncFolderTest : public test::SyncFolderFixture {
 protected:
  // The base set-up runs first because it creates base_, and the settings file is placed inside
  // that folder.
  void SetUp() override {
    SyncFolderFixture::SetUp();
    defaults_ = std::make_unique<Defaults>(base_ + "/defaults.ini");
  }
  void TearDown() override {
    // The settings go before the base class removes the tree that holds their file.
    defaults_.reset();
    SyncFolderFixture::TearDown();
  }
  std::string marker() const { return folder_ + "/Sync/folder-id"; }

  std::unique_ptr<Defaults> defaults_;
};

TEST_F(SyncFolderTest, ChoosingWritesTheMarkerOnceAndRemembersTheFolder) {
  EXPECT_FALSE(SyncFolder::path(*defaults_));
  ASSERT_TRUE(SyncFolder::choose(*defaults_, folder_).ok());
  EXPECT_EQ(SyncFolder::path(*defaults_), folder_);
  auto id = SyncFolder::accountID(folder_);
  ASSERT_TRUE(id);
  EXPECT_TRUE(Uuid::parse(*id));

  // Choosing it again, or on another computer, keeps the identity already there.
  ASSERT_TRUE(SyncFolder::choose(*defaults_, folder_, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F").ok());
  EXPECT_EQ(SyncFolder::accountID(folder_), id);
  // The second call passed an id of its own, so these unchanged bytes show that the marker on disk
  // was not rewritten.
  EXPECT_EQ(readFile(marker()), *id + "\n");
}

TEST_F(SyncFolderTest, ANewFolderForABoundLibraryGetsTheBoundIdentity) {
  ASSERT_TRUE(SyncFolder::choose(*defaults_, folder_, "e621e1f8-c36c-495a-93fc-0c247a3e6e5f").ok());
  EXPECT_EQ(SyncFolder::accountID(folder_), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST_F(SyncFolderTest, AForeignMarkerIsKeptAndReadUpperCase) {
  writeFile(marker(), "  e621e1f8-c36c-495a-93fc-0c247a3e6e5f\r\n");
  ASSERT_TRUE(SyncFolder::choose(*defaults_, folder_).ok());
  EXPECT_EQ(SyncFolder::accountID(folder_), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

// A marker that is no identity is refused when the folder is chosen, with a message that names
// it, and the folder is not remembered; a run finds no account there.
TEST_F(SyncFolderTest, MarkersThatAreNoIdentityAreRefusedAndSaidSo) {
  const std::string id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
  struct Case {
    const char* name;
    std::function<void(const std::string& marker)> make;
  };
  // The tempting cases carry a valid id: the 10 MB file is that id and 10 << 20 = 10,485,760
  // spaces, which trimming alone would accept, and the link leads to a file that would be accepted
  // if it were followed.
  const Case cases[] = {
      {"not a UUID", [](const std::string& m) { writeFile(m, "hello"); }},
      {"10 MB of text", [&](const std::string& m) { writeFile(m, id + std::string(10 << 20, ' ')); }},
      {"a UUID after a BOM", [&](const std::string& m) { writeFile(m, "\xEF\xBB\xBF" + id); }},
      {"a link elsewhere",
       [&](const std::string& m) {
         writeFile(base_ + "/outside", id);
         ASSERT_EQ(symlink((base_ + "/outside").c_str(), m.c_str()), 0);
       }},
      {"a folder", [](const std::string& m) { std::filesystem::create_directories(m); }},
      {"a FIFO, which must not block", [](const std::string& m) { ASSERT_EQ(mkfifo(m.c_str(), 0600), 0); }},
  };
  // symlink and mkfifo do not create missing parent folders, so Sync has to exist before the cases
  // run.
  std::filesystem::create_directories(folder_ + "/Sync");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(marker());
    EXPECT_FALSE(SyncFolder::accountID(folder_));
    auto chosen = SyncFolder::choose(*defaults_, folder_);
    ASSERT_FALSE(chosen);
    EXPECT_NE(chosen.error().message.find("Sync/folder-id"), std::string::npos) << chosen.error().message;
    EXPECT_FALSE(SyncFolder::path(*defaults_));
    // Frees the place for the next case. remove_all also copes with a folder or a FIFO, and of a
    // link it removes the link, not the target.
    std::filesystem::remove_all(marker());
  }
}

TEST_F(SyncFolderTest, ALinkInPlaceOfTheSyncFolderIsNeverFollowed) {
  std::filesystem::create_directories(base_ + "/elsewhere");
  writeFile(base_ + "/elsewhere/folder-id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  ASSERT_EQ(symlink((base_ + "/elsewhere").c_str(), (folder_ + "/Sync").c_str()), 0);
  auto marker = SyncFolder::readMarker(folder_);
  ASSERT_FALSE(marker);
  EXPECT_TRUE(marker.error().is(DirectorySyncError::unreadableDirectory));
  EXPECT_NE(marker.error().diagnostic().find("Sync"), std::string::npos);
  EXPECT_FALSE(SyncFolder::choose(*defaults_, folder_));
  EXPECT_EQ(std::filesystem::directory_iterator(base_ + "/elsewhere")->path().filename(), "folder-id");
}

TEST_F(SyncFolderTest, RenamedCopiesOfTheMarkerNameTheSameFolder) {
  writeFile(marker(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F\n");
  writeFile(folder_ + "/Sync/folder-id.sync-conflict-20261219-160708-PVCXD2S", "11111111-1111-4111-8111-111111111111\n");
  writeFile(folder_ + "/Sync/folder-id (conflicted copy 2026-12-19 160708)", "22222222-2222-4222-8222-222222222222");
  // This name has neither conflict form, so its id must be absent from sameFolderIDs below.
  writeFile(folder_ + "/Sync/folder-id.old", "33333333-3333-4333-8333-333333333333");
  auto read = SyncFolder::readMarker(folder_);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->accountID, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  // A folder lists its entries in no fixed order, so the ids are sorted before they are compared.
  std::sort(read->sameFolderIDs.begin(), read->sameFolderIDs.end());
  EXPECT_EQ(read->sameFolderIDs, (std::vector<std::string>{"11111111-1111-4111-8111-111111111111",
                                                           "22222222-2222-4222-8222-222222222222"}));
}

TEST_F(SyncFolderTest, OnlyAnAbsoluteExistingFolderCanBeChosen) {
  // The three refusals are a relative path, a path that does not exist and a path that is a
  // regular file.
  EXPECT_FALSE(SyncFolder::choose(*defaults_, "chosen").ok());
  EXPECT_FALSE(SyncFolder::choose(*defaults_, base_ + "/missing").ok());
  writeFile(base_ + "/file", "x");
  EXPECT_FALSE(SyncFolder::choose(*defaults_, base_ + "/file").ok());
  EXPECT_FALSE(SyncFolder::path(*defaults_));
}

}  // namespace
}  // namespace vennic
