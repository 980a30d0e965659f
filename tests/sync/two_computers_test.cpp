// Two computers on one machine, each with its own library and its own copy of the sync folder,
// kept in step by a sync tool the test controls, and the faults such tools, networks and other
// programs bring.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "library/app_settings.h"
#include "library/library_file.h"
#include "library/library_store.h"
#include "library/localization.h"
#include "library/store_test_support.h"
#include "mirror_tool.h"
#include "sync/icloud_directory_sync.h"
#include "sync/sync_folder.h"
#include "sync_test_support.h"

namespace vennic {
namespace {

using test::failed;
using test::makeArticle;
using test::makeFeed;

// Lays down library.json without going through a store. A Computer opens its store on first use,
// so this has to run before that use to decide what the store starts with.
void writeLibrary(const std::string& folder, const std::vector<Feed>& feeds, const std::vector<Article>& articles) {
  LibrarySnapshot snapshot{feeds, articles, {}, {}, std::nullopt, std::nullopt, std::nullopt};
  test::writeFile(folder + "/library.json", LibraryJson::encode(snapshot));
}

// The feeds "on the network": what add() and refreshAll() fetch.
using Network = std::map<std::string, ParsedFeed>;

// The returned function keeps a reference to the map, so the map must outlive the stores that
// fetch through it. A later change of the map shows up in the next fetch, which is how the fault
// test brings in new articles. An unknown URL comes back as an Error result.
FeedFetch fetchFrom(const Network& network) {
  return [&network](Feed feed) -> Task<Result<ParsedFeed, Error>> {
    auto it = network.find(feed.url.text());
    if (it == network.end()) co_return Error{"test", 1, "no such feed"};
    // The entry is copied so that setting the feed ids below leaves the map as it was.
    ParsedFeed parsed = it->second;
    for (Article& article : parsed.articles) article.feedID = feed.id;  // as the parser makes them
    co_return parsed;
  };
}

// One computer: a library, its settings and its sync controller, on its own copy of the folder.
class Computer {
 public:
  Computer(const std::string& base, const std::string& name, std::string folder, const Network& network,
           SyncLimits limits)
      : library_(base + "/" + name + "-library"),
        folder_(std::move(folder)),
        defaults_(base + "/" + name + "-defaults.ini") {
    std::filesystem::create_directories(library_);
    // The folder goes straight into the settings without SyncFolder::choose, so nothing here
    // creates a marker. The fixture puts one in both folders.
    defaults_.setString(SyncFolder::kFolderKey, folder_);
    settings_ = std::make_unique<AppSettings>(defaults_);
    network_ = &network;
    limits_ = std::move(limits);
  }
  // The controller goes before the store that its runs were given, and both go before the
  // settings, which are members declared earlier.
  ~Computer() {
    controller_.reset();
    store_.reset();
  }

  // Opens the store and the controller together on first use. The delay lets a test write
  // library.json after the Computer has made its library folder, as the fixture does and as the
  // copied third library does.
  LibraryStore& store() {
    if (!store_) {
      store_ = std::make_unique<LibraryStore>(library_, fetchFrom(*network_));
      controller_ = std::make_unique<ICloudDirectorySync>(defaults_, limits_);
    }
    return *store_;
  }
  ICloudDirectorySync& controller() {
    store();
    return *controller_;
  }
  const std::string& library() const { return library_; }
  const std::string& folder() const { return folder_; }
  std::string writer() { return store().syncState().writer; }
  // The absolute path, for direct file access. ownPath() below gives the path relative to the
  // chosen folder, the form that MirrorTool takes and that diagnostics are searched for.
  std::string ownFolder() { return folder_ + "/Sync/v1/" + writer(); }
  std::string ownPath(const char* name) { return "Sync/v1/" + writer() + "/" + name; }

  // Runs one synchronisation to its end. A sync that fails is not reported here, because many
  // tests expect one, so callers look at status() and diagnostic().
  void sync() {
    runUntilComplete(controller().synchronize(store(), *settings_));
    EXPECT_FALSE(controller().syncing());
  }
  const std::string& status() { return controller().status(); }
  std::string diagnostic() { return controller().diagnostic().value_or(""); }
  // The view of feeds and articles that converge() compares. Two computers count as in step when
  // these values are equal.
  LibrarySyncState::Values projection() { return LibrarySyncState::projection(store().feeds(), store().articles()); }

  // A missing title records a test failure and gives the first article, so the library must hold
  // at least one. The reference leads into the store's list, so use it before the store changes.
  const Article& article(const std::string& title) {
    for (const Article& a : store().articles()) {
      if (a.title == title) return a;
    }
    ADD_FAILURE() << "no article " << title;
    return store().articles().front();
  }
  bool has(const std::string& title) {
    return std::any_of(store().articles().begin(), store().articles().end(),
                       [&](const Article& a) { return a.title == title; });
  }
  // Gives null for a missing title, which the tests use to check that a feed is gone. The pointer
  // leads into the store's list, so copy the feed if it is needed after a sync.
  const Feed* feed(const std::string& title) {
    for (const Feed& f : store().feeds()) {
      if (f.title == title) return &f;
    }
    return nullptr;
  }

 private:
  std::string library_;
  std::string folder_;
  Defaults defaults_;
  std::unique_ptr<AppSettings> settings_;
  const Network* network_ = nullptr;
  SyncLimits limits_;
  std::unique_ptr<LibraryStore> store_;
  std::unique_ptr<ICloudDirectorySync> controller_;
};

// Every file and link below `folder` with what it is, except below `except`; and every file below
// `outside` (where planted links point).
std::map<std::string, std::string> fingerprint(const std::string& folder, const std::string& except) {
  std::map<std::string, std::string> out;
  std::error_code error;
  // A folder that does not exist sets the error code and gives the end iterator, so the result is
  // an empty map and no exception is thrown.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::string path = it->path().string();
    // The added slash keeps a neighbour whose name merely begins alike: with ".../v1/ab" excepted,
    // ".../v1/abc" is still recorded. Recursion is switched off so that the walk does not enter
    // the excepted folder.
    if (!except.empty() && (path == except || path.starts_with(except + "/"))) {
      it.disable_recursion_pending();
      continue;
    }
    const auto status = it->symlink_status();
    struct stat info {};
    lstat(path.c_str(), &info);
    // The inode number reveals a file that was replaced by a rename even when its bytes are the
    // same. Folders are recorded too, so an entry that came and went can show in the folder's
    // modification time.
    std::string what = std::to_string(static_cast<int>(status.type())) + ":" + std::to_string(info.st_ino) + ":" +
                       std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_size);
    if (std::filesystem::is_symlink(status)) what += ":" + std::filesystem::read_symlink(path).string();
    // Content is digested for regular files below 1 << 20 = 1,048,576 bytes, and larger ones are
    // judged by the fields above. The type check comes first because opening a FIFO to read it
    // would block.
    if (std::filesystem::is_regular_file(status) && info.st_size < (1 << 20)) what += ":" + digest(test::MirrorTool::contents(path));
    out[path] = what;
  }
  return out;
}

// Gives computer A three feeds of eight articles, 24 in all, and computer B an empty library. Both
// work on their own folder with the same marker, and a MirrorTool joins the two folders. Files
// move between them only when a test calls the tool, so a test decides which side sees an old,
// damaged or missing file.
class TwoComputersTest : public test::SyncFolderFixture {
 protected:
  void SetUp() override {
    SyncFolderFixture::SetUp();
    outside_ = base_ + "/outside";
    std::filesystem::create_directories(outside_);
    // Both computers take the fixture's file options, so their locks go to one folder outside the
    // mirrored trees.
    limits_.files = options_;
    // Titles are built from the feed and article numbers: f = 1 and i = 2 give the article "A12"
    // with id "id12" in feed "F1". The tests find articles by these titles.
    for (int f = 0; f < 3; ++f) {
      feeds_.push_back(makeFeed("https://feed" + std::to_string(f) + ".example/atom", "F" + std::to_string(f)));
      for (int i = 0; i < 8; ++i) {
        // The body has quotes, a slash, a line break and Chinese characters, so it goes through
        // JSON escaping and multi-byte UTF-8 on its way between the libraries.
        articles_.push_back(makeArticle(feeds_[f], "id" + std::to_string(f) + std::to_string(i),
                                        "A" + std::to_string(f) + std::to_string(i),
                                        "<p>\"Body\" / 正文\n" + std::to_string(i) + "</p>"));
        articles_.back().url = test::url("https://feed" + std::to_string(f) + ".example/" + std::to_string(i));
      }
    }
    // This feed is in neither library at the start. It is served from the map when a test adds its
    // URL.
    const Feed added = makeFeed("https://added.example/feed", "Added");
    network_["https://added.example/feed"] =
        ParsedFeed{"Added", {makeArticle(added, "n1", "N1"), makeArticle(added, "n2", "N2")}};
    network_["https://added.example/feed"].articles[0].url = test::url("https://added.example/1");
    network_["https://added.example/feed"].articles[1].url = test::url("https://added.example/2");

    folders_[0] = folder_;
    folders_[1] = base_ + "/chosen-b";
    std::filesystem::create_directories(folders_[1]);
    a_ = std::make_unique<Computer>(base_, "a", folders_[0], network_, limits_);
    b_ = std::make_unique<Computer>(base_, "b", folders_[1], network_, limits_);
    // The Computer constructors have made the library folders by now, and no store has been opened
    // yet, so both stores will start from these files.
    writeLibrary(a_->library(), feeds_, articles_);
    writeLibrary(b_->library(), {}, {});
    // One marker in both folders, as the sync tool carried it across.
    Defaults defaults(base_ + "/choose.ini");
    ASSERT_TRUE(SyncFolder::choose(defaults, folders_[0]));
    std::filesystem::create_directories(folders_[1] + "/Sync");
    // A byte-for-byte copy gives both folders the same account id.
    std::filesystem::copy_file(folders_[0] + "/Sync/folder-id", folders_[1] + "/Sync/folder-id");
    mirror_ = std::make_unique<test::MirrorTool>(folders_[0], folders_[1]);
  }
  void TearDown() override {
    // The computers close their stores and controllers before the base class deletes the folders
    // they work in.
    extra_.reset();
    a_.reset();
    b_.reset();
    SyncFolderFixture::TearDown();
  }

  // One round: each computer syncs, and the tool mirrors after each.
  void round() {
    // The order matters for how fast an edit travels. A's edit is mirrored before B syncs and
    // arrives in the same round, while B's edit is mirrored after A's turn and is read by A in the
    // next round.
    for (Computer* computer : computers()) {
      computer->sync();
      mirror_->mirror();
    }
  }
  std::vector<Computer*> computers() {
    std::vector<Computer*> out{a_.get(), b_.get()};
    if (extra_) out.push_back(extra_.get());
    return out;
  }
  // At most three rounds make the synced libraries byte-equal; one more writes no file.
  void converge() {
    int rounds = 0;
    auto equal = [&] {
      for (Computer* computer : computers()) {
        // A is the reference, so equality with A makes the computers equal to one another.
        if (computer->projection() != a_->projection()) return false;
      }
      return true;
    };
    // One round runs even if the libraries already agree, because edits that cancel out or files
    // that were damaged still have to settle on disk.
    do {
      round();
      ++rounds;
    } while (!equal() && rounds < 3);
    ASSERT_TRUE(equal()) << "not in step after " << rounds << " rounds";
    for (Computer* computer : computers()) EXPECT_EQ(computer->status(), L("已同步")) << computer->diagnostic();
    // Taken once the libraries agree. The fingerprints include inodes and times, so a file
    // rewritten with the same bytes also counts as a write in the round below.
    const auto before = std::make_pair(fingerprint(folders_[0], ""), fingerprint(folders_[1], ""));
    round();
    EXPECT_EQ(before.first, fingerprint(folders_[0], "")) << "a quiet round wrote to the first folder";
    EXPECT_EQ(before.second, fingerprint(folders_[1], "")) << "a quiet round wrote to the second folder";
  }
  // A run that changes nothing outside the computer's own writer folder, nor where links point.
  void syncTouchingOnlyItsOwn(Computer& computer) {
    const std::string own = computer.ownFolder();
    const auto folder = fingerprint(computer.folder(), own);
    // Planted links point into outside_. A write through such a link would leave the link itself
    // unchanged and show up here.
    const auto elsewhere = fingerprint(outside_, "");
    computer.sync();
    EXPECT_EQ(folder, fingerprint(computer.folder(), own));
    EXPECT_EQ(elsewhere, fingerprint(outside_, ""));
  }

  std::string outside_;
  SyncLimits limits_;
  std::vector<Feed> feeds_;
  std::vector<Article> articles_;
  Network network_;
  std::string folders_[2];
  std::unique_ptr<Computer> a_;
  std::unique_ptr<Computer> b_;
  std::unique_ptr<Computer> extra_;  // a third library copied from the first: the same writer id
  std::unique_ptr<test::MirrorTool> mirror_;
};

TEST_F(TwoComputersTest, EditsOnEitherSideReachTheOtherAndNothingIsLost) {
  converge();
  ASSERT_TRUE(b_->has("A00"));
  EXPECT_EQ(b_->store().feeds().size(), 3u);

  // Flags, deletions, removals and additions on both sides; one key edited on both, B last.
  a_->store().setRead(a_->article("A01").id, true);
  a_->store().star(a_->article("A02").id);
  a_->store().readLater(a_->article("A03").id);
  a_->store().deleteArticles({a_->article("A04").id});
  a_->store().star(a_->article("A10").id);
  b_->store().setRead(b_->article("A05").id, true);
  // Removing a feed has to take its articles along on the other computer too, which is checked
  // below with A20, an article of F2.
  b_->store().removeFeed(b_->feed("F2")->id);
  ASSERT_TRUE(runUntilComplete(b_->store().add(test::url("https://added.example/feed"), TranslationPolicy::always)));
  // star() toggles, so after two calls A10 looks untouched on B. The checks below expect it
  // unstarred on both sides, which means that B's later edit has to beat A's star even though it
  // ends at the old value.
  b_->store().star(b_->article("A10").id);
  b_->store().star(b_->article("A10").id);  // and off again, later than A's star
  converge();
  for (Computer* c : computers()) {
    EXPECT_TRUE(c->article("A01").isRead);
    EXPECT_TRUE(c->article("A02").isStarred);
    EXPECT_TRUE(c->article("A03").isReadLater);
    EXPECT_FALSE(c->has("A04"));
    EXPECT_TRUE(c->article("A05").isRead);
    EXPECT_FALSE(c->article("A10").isStarred);
    EXPECT_FALSE(c->feed("F2"));
    EXPECT_FALSE(c->has("A20"));
    ASSERT_TRUE(c->feed("Added"));
    EXPECT_EQ(c->feed("Added")->policy, TranslationPolicy::always);
    EXPECT_TRUE(c->has("N1") && c->has("N2"));
  }
  // The deletion is also kept as a record of the article's id, beside the article being gone from
  // the list.
  EXPECT_TRUE(a_->store().deletedArticleIDs().contains("id04"));

  // A third library copied from the first shares its writer id: both write that folder, and the
  // tool makes conflicts of it, in each tool's way. The owners merge them and nothing is lost.
  std::filesystem::copy_file(a_->library() + "/library.json", base_ + "/library-copy.json");
  // The third computer works on B's folder while A keeps its own, so the writer folder they share
  // can change in both trees between two mirrors.
  extra_ = std::make_unique<Computer>(base_, "c", folders_[1], network_, limits_);
  std::filesystem::copy_file(base_ + "/library-copy.json", extra_->library() + "/library.json");
  ASSERT_EQ(extra_->writer(), a_->writer());
  int n = 0;
  for (auto style : {test::MirrorTool::ConflictStyle::syncthing, test::MirrorTool::ConflictStyle::nextcloud,
                     test::MirrorTool::ConflictStyle::dropbox}) {
    SCOPED_TRACE(static_cast<int>(style));
    mirror_->conflictStyle = style;
    // For n = 0, 1, 2 this gives A06, A07, A06, and the line below gives A11, A12, A13. The third
    // pass meets A06 again and its star is toggled off, so the checks compare with the value read
    // after the edit and not with a fixed true.
    const std::string first = "A0" + std::to_string(6 + n % 2);
    const std::string second = "A1" + std::to_string(1 + n);
    ++n;
    a_->store().star(a_->article(first).id);
    extra_->store().setRead(extra_->article(second).id, !extra_->article(second).isRead);
    // The expected values are read before the syncs, so they hold what was edited and not what a
    // merge made of it.
    const bool read = extra_->article(second).isRead;
    const bool starred = a_->article(first).isStarred;
    // Both sync before the tool runs. With a mirror in between, the second computer would find the
    // first one's files already there and no conflict would arise.
    a_->sync();
    extra_->sync();
    mirror_->mirror();  // both changed the same files
    converge();
    for (Computer* c : computers()) {
      EXPECT_EQ(c->article(first).isStarred, starred);
      EXPECT_EQ(c->article(second).isRead, read);
    }
  }
  // The owners resolved their conflict copies in their own folders.
  for (const auto& folder : folders_) {
    // The conflict copies have names that isSyncFile refuses, so one left behind in either tree
    // fails here.
    for (const auto& item : std::filesystem::directory_iterator(folder + "/Sync/v1/" + a_->writer())) {
      EXPECT_TRUE(SyncFileNames::isSyncFile(item.path().filename().string())) << item.path();
    }
  }
}

TEST_F(TwoComputersTest, FaultsInTheFolderGiveClearStatusesAndChangeNothingOutside) {
  converge();
  const std::string aArticles = a_->ownPath("articles.json");
  auto edit = [&] {
    // A change of A's articles.json, so that B's copy is old.
    static int count = 0;
    // Each call gives the first feed one new article and raises the count, so the first call
    // brings X0 and the second X1. The checks further down look for these titles.
    Feed feed = a_->store().feeds()[0];
    ParsedFeed parsed{feed.title, {makeArticle(feed, "x" + std::to_string(count), "X" + std::to_string(count))}};
    network_[feed.url.text()] = parsed;
    ++count;
    runUntilComplete(a_->store().refreshAll());
    // A syncs but nothing is mirrored, so the new file is in A's folder and B still has the
    // previous one. The test then chooses how the file arrives.
    a_->sync();
  };
  // An empty status asks for no more than the fixed beginning of the failure line. An empty part
  // or path is found at position 0 and so asks for nothing.
  auto expectFailure = [&](Computer& c, const std::string& status, const std::string& part, const std::string& path) {
    if (status.empty()) {
      EXPECT_TRUE(c.status().starts_with(failed(""))) << c.status();
    } else {
      EXPECT_EQ(c.status(), status);
    }
    EXPECT_NE(c.diagnostic().find(part), std::string::npos) << c.diagnostic();
    EXPECT_NE(c.diagnostic().find(path), std::string::npos) << c.diagnostic();
  };

  {
    SCOPED_TRACE("a copy cut off");
    edit();
    // Half of a JSON document ends in the middle, so B must report a JsonError for this path. The
    // next mirror in converge() completes the copy.
    mirror_->deliverTruncated(0, aArticles);
    syncTouchingOnlyItsOwn(*b_);
    expectFailure(*b_, "", "JsonError", aArticles);
    converge();
  }
  {
    SCOPED_TRACE("a copy written slowly in place");
    edit();
    mirror_->beginInPlace(0, aArticles);
    syncTouchingOnlyItsOwn(*b_);
    expectFailure(*b_, "", "JsonError", aArticles);
    // The time of an earlier success may stay. Together with the finished status it would claim
    // that this run had succeeded.
    EXPECT_FALSE(b_->controller().lastSync() && b_->status() == L("已同步"));
    converge();
    EXPECT_TRUE(b_->has("X1"));
  }
  const std::string third = "Sync/v1/33333333-3333-4333-8333-333333333333";
  {
    SCOPED_TRACE("a file over the limit, and one exactly at it");
    const std::string key = "read:" + LibrarySyncState::articleKey(b_->article("A12"), *b_->feed("F1"));
    std::string padded = test::encoded(test::document({{key, test::entry("true", 900000000, test::kThere)}}));
    // Spaces before the last character are plain JSON whitespace, so the document stays valid.
    // Adding maxSyncFileSize - size of them makes the file exactly as long as the limit allows.
    padded.insert(padded.size() - 1, std::string(DirectorySyncFiles::maxSyncFileSize - padded.size(), ' '));
    test::writeFile(folders_[1] + "/" + third + "/reading-state.json", padded);
    test::writeFile(folders_[1] + "/" + third + "/articles.json", "");
    // truncate lengthens the empty file to one byte over the limit without writing that much data.
    ASSERT_EQ(truncate((folders_[1] + "/" + third + "/articles.json").c_str(), DirectorySyncFiles::maxSyncFileSize + 1), 0);
    syncTouchingOnlyItsOwn(*b_);
    // One file in the folder is too large and the other is exactly at the limit. The run has to
    // report the first and still apply the second.
    expectFailure(*b_, failed(library_sync_error::errorDescription(LibrarySyncError::tooLarge)), "tooLarge",
                  third + "/articles.json");
    EXPECT_TRUE(b_->article("A12").isRead);  // the file at the limit was read
    std::filesystem::remove_all(folders_[1] + "/" + third);
    converge();
    // The third folder was removed before the tool ran, so A can have learned this from B's files
    // alone.
    EXPECT_TRUE(a_->article("A12").isRead);
  }
  {
    SCOPED_TRACE("links, a FIFO: not followed, not read, not blocking");
    // Both planted documents are valid, so following either link would bring "article:planted"
    // into B's sync state, where the check below looks for it.
    test::writeFile(outside_ + "/articles.json", test::encoded(test::document({{"article:planted", test::entry("1")}})));
    test::writeFile(outside_ + "/folder/articles.json", test::encoded(test::document({{"article:planted", test::entry("1")}})));
    std::filesystem::create_directories(folders_[1] + "/" + third);
    std::filesystem::create_symlink(outside_ + "/articles.json", folders_[1] + "/" + third + "/articles.json");
    std::filesystem::create_symlink(outside_ + "/folder", folders_[1] + "/Sync/v1/44444444-4444-4444-8444-444444444444");
    // Opening a FIFO for reading waits for a writer, so a run that opened this one would hang the
    // test.
    ASSERT_EQ(mkfifo((folders_[1] + "/" + third + "/reading-state.json").c_str(), 0600), 0);
    syncTouchingOnlyItsOwn(*b_);
    // Unlike damaged files, links and FIFOs are passed over and the run still counts as finished.
    EXPECT_EQ(b_->status(), L("已同步"));
    EXPECT_FALSE(b_->store().syncState().document.entries.contains("article:planted"));
    std::filesystem::remove_all(folders_[1] + "/" + third);
    std::filesystem::remove(folders_[1] + "/Sync/v1/44444444-4444-4444-8444-444444444444");
  }
  {
    SCOPED_TRACE("a newer version's file");
    LibrarySyncDocument newer;
    newer.version = 2;
    // The document has no entries, so its version is the one thing that can make the run fail.
    place(folders_[1] + "/" + third + "/articles.json", newer);
    syncTouchingOnlyItsOwn(*b_);
    expectFailure(*b_, failed(library_sync_error::errorDescription(LibrarySyncError::newerFormat)), "newerFormat",
                  third + "/articles.json");
    std::filesystem::remove_all(folders_[1] + "/" + third);
    converge();
  }
  {
    SCOPED_TRACE("an entry this version cannot read");
    // A copy, because the pointer from feed() leads into a list that the sync may change.
    const Feed f1 = *b_->feed("F1");
    const std::string key = "feed:" + LibrarySyncState::feedKey(f1.url);
    place(folders_[1] + "/" + third + "/subscriptions.json",
          test::document({{key, test::entry(R"({"id":"00000000-0000-0000-0000-000000000000","policy":"never",)"
                                            R"("title":"F1","url":"https://feed1.example/atom"})",
                                            900000000, test::kThere)}}));
    syncTouchingOnlyItsOwn(*b_);
    // The file as a whole decodes and one value in it does not. The diagnostic therefore has to
    // name the entry's key, and no path is asked for.
    expectFailure(*b_, "", "entry " + key, "");
    EXPECT_EQ(*b_->feed("F1"), f1);  // the subscription stays as it was
    std::filesystem::remove_all(folders_[1] + "/" + third);
    // The entry went on into the library and B's files; an edit of the subscription stamps it anew.
    b_->store().setPolicy(f1.id, TranslationPolicy::disabled);
    converge();
    EXPECT_EQ(a_->feed("F1")->policy, TranslationPolicy::disabled);
  }
  {
    SCOPED_TRACE("a leftover temporary file of ours");
    const std::string leftover = a_->ownFolder() + "/.~articles.json.AbC123.tmp";
    // The name has the form of this program's own temporary files and lies in A's own folder,
    // where A's next run has to clear it away.
    test::writeFile(leftover, "half a file");
    a_->sync();
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_EQ(a_->status(), L("已同步"));
  }
  {
    SCOPED_TRACE("a link in place of the other computer's folder, mirrored over the owner's");
    test::writeFile(outside_ + "/elsewhere/keep.txt", "keep");
    const std::string bFolder = "Sync/v1/" + b_->writer();
    std::filesystem::remove_all(folders_[0] + "/" + bFolder);
    std::filesystem::create_symlink(outside_ + "/elsewhere", folders_[0] + "/" + bFolder);
    // B's side has not changed since the last mirror, so the tool takes the state of the first
    // folder and puts the link in place of B's real folder.
    mirror_->mirror();
    ASSERT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(folders_[1] + "/" + bFolder)));
    // For A this is another computer's folder, so the link is passed over and the run finishes.
    // For B below it is the folder it must write to, so B's run has to fail.
    syncTouchingOnlyItsOwn(*a_);
    EXPECT_EQ(a_->status(), L("已同步"));
    b_->sync();
    expectFailure(*b_, failed(directory_sync_error::errorDescription(DirectorySyncError::unreadableDirectory)),
                  "unreadableDirectory", bFolder);
    // The one entry is keep.txt. A second one would mean that B had written through the link.
    EXPECT_EQ(fingerprint(outside_ + "/elsewhere", "").size(), 1u);
    // The user removes the link; B writes its files again from its library.
    std::filesystem::remove(folders_[0] + "/" + bFolder);
    std::filesystem::remove(folders_[1] + "/" + bFolder);
    converge();
  }
  {
    SCOPED_TRACE("a computer's files deleted");
    // The tool carries the deletion to B's folder, as the assertion below confirms before the
    // computers sync again.
    std::filesystem::remove_all(a_->ownFolder());
    mirror_->mirror();
    ASSERT_FALSE(std::filesystem::exists(folders_[1] + "/Sync/v1/" + a_->writer() + "/articles.json"));
    converge();
    EXPECT_TRUE(std::filesystem::exists(folders_[1] + "/Sync/v1/" + a_->writer() + "/articles.json"));
    // X0 came from A, and it must stay in B's library although A's files had vanished: missing
    // files are not taken as deleted articles.
    EXPECT_TRUE(b_->has("X0"));
  }
}

// ---- kill -9 during writes, and writes that fail ------------------------------------------------

// Run in a child process by the tests below, which kill it or limit its file size. Edits and
// syncs as fast as it can, a fresh flag and article body each time, until killed.
TEST(TwoComputersChild, DISABLED_SyncsUntilKilled) {
  const char* library = std::getenv("VENNIC_CHILD_LIBRARY");
  const char* defaultsPath = std::getenv("VENNIC_CHILD_DEFAULTS");
  const char* locks = std::getenv("VENNIC_CHILD_LOCKS");
  const char* once = std::getenv("VENNIC_CHILD_ONCE");
  const char* quit = std::getenv("VENNIC_CHILD_QUIT");
  // Without these three paths the test skips itself, so running the disabled tests by hand does
  // nothing here.
  if (!library || !defaultsPath || !locks) GTEST_SKIP();
  if (once) {
    // Writes that fail: every file this process writes stops at this size.
    signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored because its default action ends the process. With it ignored, a write
    // past the limit fails with EFBIG, which the program can report. The soft and the hard limit
    // are the same size.
    rlimit limit{static_cast<rlim_t>(std::atol(once)), static_cast<rlim_t>(std::atol(once))};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  Defaults defaults(defaultsPath);
  AppSettings settings(defaults);
  SyncLimits limits;
  limits.files.lockFolder = locks;
  LibraryStore store(library);
  ICloudDirectorySync controller(defaults, limits);
  if (quit) {
    // Quits while a run writes: the window closed, the process ends with a worker still at work.
    // A run that slipped through unseen is followed by another.
    const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    std::size_t next = 0;
    // Starts a run when none is active, turns the main loop once without waiting, then looks into
    // the writer's folder. A temporary file there means that a write has begun and has not yet
    // been renamed into place, which is the moment to quit.
    for (bool writing = false; !writing && g_get_monotonic_time() < deadline;) {
      if (!controller.syncing()) {
        store.star(store.articles()[next++ % store.articles().size()].id);
        // spawn starts the run and returns at once, so the loop can watch the folder while the run
        // goes on.
        spawn(controller.synchronize(store, settings));
      }
      g_main_context_iteration(nullptr, FALSE);
      std::error_code error;
      for (const auto& item : std::filesystem::directory_iterator(quit, error)) {
        writing |= SyncFileNames::isTemporary(item.path().filename().string());
      }
    }
    std::printf("QUITTING\n");
    // Returning destroys the controller and then the store while the run may still be going on,
    // which is what the quitting test is about.
    return;
  }
  for (int i = 0; i < 100000; ++i) {
    // The remainder keeps the index within the list: with 324 articles, i = 324 starts again at
    // the first one.
    store.star(store.articles()[static_cast<std::size_t>(i) % store.articles().size()].id);
    runUntilComplete(controller.synchronize(store, settings));
    if (once) {
      std::printf("STATUS %s\nDIAGNOSTIC %s\n", controller.status().c_str(), controller.diagnostic().value_or("").c_str());
      // The store's own save may still be under way after the sync. Its message is read after the
      // wait, so that a failed save is included.
      store.waitForPendingWrite();
      std::printf("MESSAGE %s\n", store.message().value_or("").c_str());
      return;
    }
  }
}

// Starts this same test program again as a child that works on computer A's library, settings and
// folder. A test must read the writer id and then reset a_ before it starts a child, so that two
// stores do not have the same library open.
class ChildSyncTest : public TwoComputersTest {
 protected:
  // When output is given it receives the reading end of the child's standard output, and the
  // caller has to close it. The caller also has to wait for the child and close its pid, because
  // the spawn flags leave reaping to it.
  GPid spawnChild(const std::optional<std::string>& fileSizeLimit, int* output = nullptr,
                  const std::optional<std::string>& quitWhileWriting = std::nullopt) {
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    // The filter picks the child test alone, and the second option is needed because a test whose
    // name begins with DISABLED_ does not run otherwise.
    gchar* argv[] = {self, const_cast<gchar*>("--gtest_filter=TwoComputersChild.*"),
                     const_cast<gchar*>("--gtest_also_run_disabled_tests"), nullptr};
    gchar** env = g_get_environ();
    // g_environ_setenv takes over the array and gives back the one to use from then on, so the
    // result is assigned each time and freed once at the end.
    env = g_environ_setenv(env, "VENNIC_CHILD_LIBRARY", (base_ + "/a-library").c_str(), TRUE);
    env = g_environ_setenv(env, "VENNIC_CHILD_DEFAULTS", (base_ + "/a-defaults.ini").c_str(), TRUE);
    env = g_environ_setenv(env, "VENNIC_CHILD_LOCKS", options_.lockFolder.c_str(), TRUE);
    // A process killed or cut short leaves what it held; that is not a leak of the program's.
    env = g_environ_setenv(env, "ASAN_OPTIONS", "detect_leaks=0", TRUE);
    if (fileSizeLimit) env = g_environ_setenv(env, "VENNIC_CHILD_ONCE", fileSizeLimit->c_str(), TRUE);
    if (quitWhileWriting) env = g_environ_setenv(env, "VENNIC_CHILD_QUIT", quitWhileWriting->c_str(), TRUE);
    GPid child = 0;
    GError* error = nullptr;
    const auto flags = GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | (output ? 0 : G_SPAWN_STDOUT_TO_DEV_NULL));
    const bool started = g_spawn_async_with_pipes(nullptr, argv, env, flags, nullptr, nullptr, &child, nullptr,
                                                  output, nullptr, &error);
    g_strfreev(env);
    g_free(self);
    EXPECT_TRUE(started) << (error ? error->message : "");
    if (error) g_error_free(error);
    return child;
  }

  // Every file a killed run left decodes, and the only other names are this program's temporary
  // files in its own folder.
  // A larger library, so that writes take a while.
  void growLibrary() {
    std::vector<Article> many = articles_;
    // Adds 100 articles to each of the three feeds, 324 with the first 24. Their bodies come to
    // 300 * 1500 = 450,000 bytes.
    for (int i = 0; i < 300; ++i) {
      many.push_back(makeArticle(feeds_[i % 3], "m" + std::to_string(i), "M" + std::to_string(i), std::string(1500, 'x')));
    }
    writeLibrary(a_->library(), feeds_, many);
  }

  // Gives how many of this program's temporary files it met.
  int expectWholeFiles(const std::string& writer) {
    int temporary = 0;
    auto library = LibraryFile::read(base_ + "/a-library/library.json");
    // The read can fail, find no file or give a library, and the last is the one accepted outcome.
    EXPECT_TRUE(library && library->has_value()) << (library ? "no file" : library.error());
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folders_[0] + "/Sync/v1", error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (!it->is_regular_file()) continue;
      const std::string name = it->path().filename().string();
      if (SyncFileNames::isTemporary(name)) {
        // A temporary file is allowed in the writer's own folder alone. It is counted and not
        // decoded, as it may be half written.
        EXPECT_EQ(it->path().parent_path().filename().string(), writer);
        ++temporary;
        continue;
      }
      EXPECT_TRUE(SyncFileNames::isSyncFile(name)) << it->path();
      // The content has to decode as well, since a torn file would still have a correct name.
      EXPECT_TRUE(SyncFile::decode(test::MirrorTool::contents(it->path().string()), name)) << it->path();
    }
    return temporary;
  }
};

TEST_F(ChildSyncTest, KilledAtRandomMomentsEveryFileStaysWhole) {
  growLibrary();
  // This sync writes a full set of files, so the children change files that already exist.
  a_->sync();
  ASSERT_EQ(a_->status(), L("已同步"));
  const std::string writer = a_->writer();
  a_.reset();  // the children use the library now

  const unsigned seed = std::random_device{}();
  // Printed so that the same delays can be used again when a kill at some moment fails.
  std::printf("seed %u\n", seed);
  std::mt19937 random(seed);
  // Microseconds, so a kill comes up to 3 ms after a write was seen, before or after its rename.
  std::uniform_int_distribution<int> delay(0, 3000);
  int cutOff = 0;  // kills that caught a write before its rename
  const std::string own = folders_[0] + "/Sync/v1/" + writer;
  auto temporaries = [&] {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(own, error)) {
      if (SyncFileNames::isTemporary(item.path().filename().string())) names.insert(item.path().filename().string());
    }
    return names;
  };
  for (int kill = 0; kill < 30; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill) + ", seed " + std::to_string(seed));
    // Temporary files from earlier kills would look like a write in progress. A name that is not
    // in this set must come from the new child.
    const std::set<std::string> leftovers = temporaries();
    GPid child = spawnChild(std::nullopt);
    // Wait for the child to be in the middle of writing a sync file, then kill it a random moment
    // later: before its rename, or after.
    const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    auto writing = [&] {
      for (const std::string& name : temporaries()) {
        if (!leftovers.contains(name)) return true;
      }
      return false;
    };
    // Looks again without a pause, because a temporary file can be gone within moments. The
    // deadline of 20 seconds keeps a child that does not write from holding up the test.
    while (!writing() && g_get_monotonic_time() < deadline) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    // Once the child has been waited for, it can write no more, so the files are checked in their
    // final state.
    waitpid(child, &status, 0);
    g_spawn_close_pid(child);
    cutOff += expectWholeFiles(writer) > 0 ? 1 : 0;
  }
  std::printf("%d of 30 kills left a write cut off\n", cutOff);
  // The next run completes and takes the leftovers away.
  a_ = std::make_unique<Computer>(base_, "a", folders_[0], network_, limits_);
  a_->sync();
  EXPECT_EQ(a_->status(), L("已同步")) << a_->diagnostic();
  for (const auto& item : std::filesystem::directory_iterator(a_->ownFolder())) {
    EXPECT_TRUE(SyncFileNames::isSyncFile(item.path().filename().string())) << item.path();
  }
}

TEST_F(ChildSyncTest, QuittingDuringARunNeitherCrashesNorTearsAFile) {
  growLibrary();
  a_->sync();
  ASSERT_EQ(a_->status(), L("已同步"));
  const std::string writer = a_->writer();
  const std::string own = a_->ownFolder();
  a_.reset();
  int output = -1;
  // No size limit is set here. The folder passed last is the one the child watches for a temporary
  // file.
  GPid child = spawnChild(std::nullopt, &output, own);
  int status = 0;
  waitpid(child, &status, 0);
  g_spawn_close_pid(child);
  // The path under /proc/self/fd lets contents() read the pipe like a file. The child has ended,
  // so the read comes to an end too, and its output has to fit in the pipe's buffer because nobody
  // reads it earlier.
  const std::string printed = test::MirrorTool::contents("/proc/self/fd/" + std::to_string(output));
  close(output);
  EXPECT_NE(printed.find("QUITTING"), std::string::npos) << printed;
  // WIFEXITED is false when a signal ended the child, so a crash fails here, and a failed check in
  // the child gives an exit status other than 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
  // The number of temporary files is not checked, since quitting may leave one. The next sync has
  // to remove it, as the loop below confirms.
  expectWholeFiles(writer);
  a_ = std::make_unique<Computer>(base_, "a", folders_[0], network_, limits_);
  a_->sync();
  EXPECT_EQ(a_->status(), L("已同步")) << a_->diagnostic();
  for (const auto& item : std::filesystem::directory_iterator(own)) {
    EXPECT_TRUE(SyncFileNames::isSyncFile(item.path().filename().string())) << item.path();
  }
}

TEST_F(ChildSyncTest, AFailingWriteSaysSoAndKeepsTheFiles) {
  a_->sync();
  ASSERT_EQ(a_->status(), L("已同步"));
  // Taken after a full sync and before the child starts, so a later difference comes from the
  // child's failing run.
  const auto before = fingerprint(folders_[0], "");
  const std::string writer = a_->writer();
  a_.reset();
  // Large enough for the small files, too small for the articles: they fail with EFBIG.
  int output = -1;
  GPid child = spawnChild(std::string("4096"), &output);
  int status = 0;
  waitpid(child, &status, 0);
  g_spawn_close_pid(child);
  const std::string printed = test::MirrorTool::contents("/proc/self/fd/" + std::to_string(output));
  close(output);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
  EXPECT_NE(printed.find("STATUS " + failed(g_strerror(EFBIG))), std::string::npos) << printed;
  // The searched text ends after the writer's folder, so the diagnostic must name a file in that
  // folder but may name whichever write failed first.
  EXPECT_NE(printed.find("DIAGNOSTIC errno " + std::to_string(EFBIG) + ": " +
                         g_strerror(EFBIG) + " (Sync/v1/" + writer + "/"),
            std::string::npos)
      << printed;
  // Six bytes are the first two Chinese characters, three bytes each in UTF-8. They identify the
  // message without the error text that takes the place of %@.
  EXPECT_NE(printed.find("MESSAGE " + std::string(L("本地保存失败：%@")).substr(0, 6)), std::string::npos) << printed;
  // Only the small file that changed was replaced; the rest is as it was, and no temporary file stays.
  expectWholeFiles(writer);
  for (const auto& item : std::filesystem::directory_iterator(folders_[0] + "/Sync/v1/" + writer)) {
    EXPECT_TRUE(SyncFileNames::isSyncFile(item.path().filename().string())) << item.path();
  }
  const auto after = fingerprint(folders_[0], "");
  for (const auto& [path, what] : before) {
    if (path.ends_with("articles.json") || path.ends_with("subscriptions.json")) {
      // The fingerprint holds the inode and the time, so a file replaced by an equal one fails
      // too. at() throws for a path that has vanished, so a deleted file also fails the test.
      EXPECT_EQ(after.at(path), what) << path;
    }
  }
}

}  // namespace
}  // namespace vennic
