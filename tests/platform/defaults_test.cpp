/*
 * These tests write settings through one store, then open a second store on the same path, or read
 * the raw file, to see what really reached the disk. Most work in a folder named after the running
 * test; the last two use the process-wide standard store. A store must be flushed or destroyed
 * before its file is compared, because a change shows in memory at once but may be written later.
 * Damaged, foreign and hand-edited files are covered too, and these must survive the store's own
 * writes.
 */
#include "platform/defaults.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace vennic {
namespace {

namespace fs = std::filesystem;

class DefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(VENNIC_TEST_OUTPUT) / ("defaults-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an earlier run left behind. The folder is not made again here, so a store must
    // create its own parents unless writeFile has done so.
    fs::remove_all(folder_);
    path_ = (folder_ / "Vennic" / "defaults.ini").string();
  }
  std::string readFile(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void writeFile(const std::string& text) const {
    fs::create_directories(fs::path(path_).parent_path());
    std::ofstream(path_, std::ios::binary) << text;
  }

  fs::path folder_;
  std::string path_;
};

TEST_F(DefaultsTest, valuesSurviveReopeningWithTheirTypes) {
  const std::string awkward = " 中文 = [x]\n\"line two\"\\ ";
  {
    Defaults defaults(path_);  // its folder does not exist yet
    defaults.setString("theme", "dark");
    defaults.setString("awkward", awkward);
    defaults.setString("looksNumeric", "17");
    defaults.setNumber("readerFontSize", 17);
    defaults.setNumber("third", 1.0 / 3.0);
    defaults.setNumber("negativeZero", 0.0);
    // 0.0 and -0.0 compare equal, so a store that skipped writes of an equal value would lose this
    // one.
    defaults.setNumber("negativeZero", -0.0);
    defaults.setBoolean("showImages", false);
    defaults.setString("key with = and [brackets]", "odd key");
    EXPECT_EQ(defaults.string("theme"), "dark") << "a write must show at once";
  }
  // The first store has gone out of scope without a flush, so its destructor must have written
  // everything that is read here.
  Defaults reopened(path_);
  EXPECT_EQ(reopened.string("theme"), "dark");
  EXPECT_EQ(reopened.string("awkward"), awkward);
  EXPECT_EQ(reopened.number("readerFontSize"), 17.0);
  EXPECT_EQ(reopened.number("third"), 1.0 / 3.0) << "numbers must round-trip bit for bit";
  ASSERT_TRUE(reopened.number("negativeZero"));
  // The sign bit is tested because == cannot tell -0.0 from 0.0.
  EXPECT_TRUE(std::signbit(*reopened.number("negativeZero")));
  EXPECT_EQ(reopened.boolean("showImages"), false);
  EXPECT_EQ(reopened.string("key with = and [brackets]"), "odd key");

  // Each value reads only as its own type.
  EXPECT_EQ(reopened.number("looksNumeric"), std::nullopt);
  EXPECT_EQ(reopened.string("readerFontSize"), std::nullopt);
  EXPECT_EQ(reopened.boolean("readerFontSize"), std::nullopt);
  EXPECT_EQ(reopened.number("showImages"), std::nullopt);
  EXPECT_TRUE(reopened.contains("looksNumeric"));
  EXPECT_FALSE(reopened.contains("missing"));
}

TEST_F(DefaultsTest, nonFiniteNumbersAreStoredFaithfully) {
  {
    Defaults defaults(path_);
    defaults.setNumber("nan", std::nan(""));
    defaults.setNumber("up", INFINITY);
    defaults.setNumber("down", -INFINITY);
  }
  Defaults reopened(path_);
  ASSERT_TRUE(reopened.number("nan"));
  // NaN is unequal even to itself, so it cannot be checked with EXPECT_EQ as the infinities are.
  EXPECT_TRUE(std::isnan(*reopened.number("nan")));
  EXPECT_EQ(reopened.number("up"), INFINITY);
  EXPECT_EQ(reopened.number("down"), -INFINITY);
}

TEST_F(DefaultsTest, settingAnotherTypeReplacesAndRemoveForgets) {
  {
    Defaults defaults(path_);
    defaults.setNumber("sidebarWidth", 200);
    // A key has one type at a time: the text must push out the number 200, in memory and in the
    // file, or both would come back on reopening.
    defaults.setString("sidebarWidth", "wide");
    defaults.setBoolean("gone", true);
    defaults.remove("gone");
    EXPECT_EQ(defaults.number("sidebarWidth"), std::nullopt);
    EXPECT_FALSE(defaults.contains("gone"));
  }
  Defaults reopened(path_);
  EXPECT_EQ(reopened.string("sidebarWidth"), "wide");
  EXPECT_EQ(reopened.number("sidebarWidth"), std::nullopt) << "the old typed entry came back";
  EXPECT_FALSE(reopened.contains("gone"));
}

TEST_F(DefaultsTest, handEditedEntriesThatDoNotParseReadAsAbsentAndAreKept) {
  writeFile(
      "# my notes\n"
      "[number]\nreaderFontSize=big\nsidebarWidth=210\n"
      "[boolean]\nshowImages=yes\n"
      "[window]\nfuture=1\n");
  Defaults defaults(path_);
  // "big" is no number and "yes" is not taken as a boolean, so both keys read as absent, while the
  // valid sidebarWidth in the same group still loads.
  EXPECT_FALSE(defaults.contains("readerFontSize"));
  EXPECT_FALSE(defaults.contains("showImages"));
  EXPECT_EQ(defaults.number("sidebarWidth"), 210.0);
  defaults.setString("theme", "light");
  // The store is still alive, so without this flush the file might not yet hold the new theme when
  // it is read.
  defaults.flush();
  const std::string text = readFile(path_);
  for (const char* kept : {"# my notes", "readerFontSize=big", "showImages=yes", "[window]", "future=1"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
  }
  // Removing a key clears its entry even when that entry never parsed.
  defaults.remove("showImages");
  defaults.flush();
  EXPECT_EQ(readFile(path_).find("showImages"), std::string::npos);
}

TEST_F(DefaultsTest, unreadableFileLoadsEmptyAndIsKeptAsideAtTheFirstWrite) {
  const std::string garbage = "this is not\x01 a key file\n[unclosed\n";
  writeFile(garbage);
  {
    Defaults defaults(path_);
    EXPECT_FALSE(defaults.contains("this is not"));
    EXPECT_EQ(readFile(path_), garbage) << "loading alone must not touch the user's file";
    // The first change is what moves the unreadable file to the ".unreadable" name; up to here the
    // original must stay byte for byte in place.
    defaults.setBoolean("refreshOnLaunch", false);
  }
  EXPECT_EQ(readFile(path_ + ".unreadable"), garbage);
  Defaults reopened(path_);
  EXPECT_EQ(reopened.boolean("refreshOnLaunch"), false);
}

TEST_F(DefaultsTest, writesLeaveNoTemporaryFilesAndArePrivate) {
  Defaults defaults(path_);
  for (int i = 0; i < 5; ++i) defaults.setNumber("articlesWidth", 300 + i);
  defaults.flush();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  // Five changes and a flush must leave just one name; a forgotten temporary or backup file would
  // show up as a second.
  EXPECT_EQ(names, std::vector<std::string>{"defaults.ini"});
  auto perms = fs::status(path_).permissions();
  // Keeps only the group and other bits: mode 0600 gives none and passes, while 0644 would leave
  // both read bits and fail.
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST_F(DefaultsTest, invalidTextIsStoredAsWhatReadsBack) {
  // The literal is split because "\xffc" would be read as one long hex escape. The NUL is appended
  // by itself because a plain literal would end there.
  std::string broken = "ab\xff" "c";
  broken += '\0';
  broken += "d";
  Defaults defaults(path_);
  defaults.setString("broken", broken);
  auto cached = defaults.string("broken");
  ASSERT_TRUE(cached);
  // Given an explicit length, g_utf8_validate also refuses NUL bytes, so both the 0xFF and the NUL
  // must have been replaced or dropped.
  EXPECT_TRUE(g_utf8_validate(cached->data(), static_cast<gssize>(cached->size()), nullptr));
  defaults.flush();
  Defaults reopened(path_);
  // The value cached before the write must equal the one parsed from disk, so a program sees the
  // same text before and after a restart.
  EXPECT_EQ(reopened.string("broken"), cached);
}

TEST_F(DefaultsTest, workerThreadsReadWhileTheMainThreadWrites) {
  Defaults defaults(path_);
  defaults.setString("interfaceLanguage", "en");
  std::atomic<bool> stop{false};
  std::atomic<int> wrongReads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        auto language = defaults.string("interfaceLanguage");
        // A missing value counts as wrong too: a reader may see the old or the new language, but
        // no gap between them. Workers only count, and the main thread asserts after joining them.
        if (!language || (*language != "en" && *language != "zh-Hans")) ++wrongReads;
      }
    });
  }
  for (int i = 0; i < 50; ++i) defaults.setString("interfaceLanguage", i % 2 ? "en" : "zh-Hans");
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(wrongReads, 0);
}

// What sits at the path may be no settings file at all. None of it may block the program or be
// read, and none of it is lost: the first change sets it aside.
TEST_F(DefaultsTest, onlyASmallRegularFileIsReadAndNothingElseBlocksOrIsLost) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  // The oversized file opens with a valid theme entry followed by 2 << 20 = 2097152 filler bytes,
  // so a store that read even its beginning would find a theme.
  const Case cases[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"a folder", [](const std::string& path) { fs::create_directory(path); }},
      {"an oversized file",
       [](const std::string& path) { std::ofstream(path) << "[string]\ntheme=dark\n" << std::string(2 << 20, '#'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directories(fs::path(path_).parent_path());
    c.make(path_);
    // Loading runs on another thread because opening a FIFO for reading blocks until a writer
    // comes, which would hang the whole test.
    auto loading = std::async(std::launch::async, [&] {
      Defaults defaults(path_);
      // Must be evaluated before setString, which makes the key exist.
      const bool empty = !defaults.contains("theme");
      defaults.setString("theme", "light");
      return empty;
    });
    if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Let a reader stuck on the FIFO go before failing.
      close(open(path_.c_str(), O_WRONLY | O_NONBLOCK));
      // The destructor of a std::async future waits for its task, so the worker has to be freed
      // before FAIL returns. Opening the FIFO's write end does that, and O_NONBLOCK keeps this
      // open from blocking in turn.
      loading.wait();
      FAIL() << "loading blocked";
    }
    EXPECT_TRUE(loading.get()) << "nothing is read from it";
    // symlink_status looks at the entry itself, so a FIFO or a folder counts as present without
    // being opened.
    EXPECT_TRUE(fs::exists(fs::symlink_status(path_ + ".unreadable"))) << "it is set aside";
    EXPECT_EQ(Defaults(path_).string("theme"), "light");
  }
}

// GKeyFile takes "theme=d\r" followed by a NUL as the value "d\r" and would write it back as
// "theme=d\r\n", which reads as "d": every value read must come back from a rewrite as it was.
TEST_F(DefaultsTest, everyValueReadIsWrittenBackAsItWasOrNotAtAll) {
  using namespace std::string_literals;
  struct Case {
    std::string line;
    std::string key;
    std::optional<std::string> text;  // what a text reads as
    bool present;
  };
  // The s suffix keeps the NUL bytes inside the strings. In the third case the file holds a
  // backslash and an r, an escape that must read as a real carriage return. The number and the
  // boolean with stray bytes behind them count as absent.
  const Case cases[] = {
      {"[string]\ntheme=d\r\0\n"s, "theme", "d\r", true},
      {"[string]\ntheme=d\r\r\n"s, "theme", "d\r", true},
      {"[string]\ntheme=d\\r\n"s, "theme", "d\r", true},
      {"[number]\nreaderFontSize=17\r\0\n"s, "readerFontSize", std::nullopt, false},
      {"[boolean]\nshowImages=true\r\0\n"s, "showImages", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    fs::remove_all(folder_);
    writeFile(c.line);
    auto read = [&](const Defaults& defaults) {
      EXPECT_EQ(defaults.contains(c.key), c.present);
      if (c.text) {
        EXPECT_EQ(defaults.string(c.key), c.text);
      }
    };
    {
      Defaults defaults(path_);
      read(defaults);
      defaults.setBoolean("other", true);  // rewrites the file
    }
    Defaults again(path_);
    // The same checks run on the rewritten file. A carriage return written back raw would be lost
    // as part of the line end, and "d\r" would come back as "d".
    read(again);
    again.setBoolean("other", false);
  }
}

TEST_F(DefaultsTest, changesHoldAtOnceAndTheLastOneReachesTheDisk) {
  Defaults defaults(path_);
  for (int i = 0; i <= 200; ++i) {
    defaults.setNumber("sidebarWidth", 100 + i);
    ASSERT_EQ(defaults.number("sidebarWidth"), 100.0 + i);
  }
  defaults.flush();
  // The last of the 201 writes is 100 + 200 = 300. Searching with the newline keeps a longer
  // number that begins with 300 from matching.
  EXPECT_NE(readFile(path_).find("sidebarWidth=300\n"), std::string::npos) << readFile(path_);
}

// The standard store is never destroyed: its last change is written when the process exits.
void changeThenExit() {
  // Registered before the store exists, so it runs after the store's own exit handler.
  std::atexit([] {
    // A second store on the same path reads from disk, so it sees only what the standard store's
    // exit handler has really written.
    Defaults reopened(Defaults::standard().path());
    std::_Exit(reopened.string("exitCheck") == "written" ? 0 : 1);
  });
  Defaults::standard().setString("exitCheck", "written");
  // Code 3 would reach the parent only if the handler above never ran; normally its _Exit replaces
  // it with 0 or 1.
  std::exit(3);
}

TEST(DefaultsStandardTest, theLastChangeIsWrittenWhenTheProcessExits) {
  // In this style the child runs the test program afresh, so the standard store is first built
  // inside changeThenExit, after the handler is registered. That order is what the check depends
  // on.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(changeThenExit(), ::testing::ExitedWithCode(0), "");
}

TEST(DefaultsStandardTest, livesInTheUserConfigFolder) {
  const std::string expected = std::string(g_get_user_config_dir()) + "/Vennic/defaults.ini";
  EXPECT_EQ(Defaults::standard().path(), expected);
  EXPECT_EQ(&Defaults::standard(), &Defaults::standard());
}

}  // namespace
}  // namespace vennic
