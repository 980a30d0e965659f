#include <gtest/gtest.h>

#include <filesystem>

#include "library/library_file.h"
#include "store_test_support.h"

namespace vennic {
namespace {

class LibraryFileTest : public test::StoreTest {};

// Files of several megabytes are read by a path of their own; what it reads must be the whole file,
// and a damaged large file must still fail with the decoder's message.
TEST_F(LibraryFileTest, LargeFileReadsWholeAndDamageIsReported) {
  const Feed feed = test::makeFeed();
  std::vector<Article> articles;
  for (int i = 0; i < 2200; ++i) {
    articles.push_back(test::makeArticle(feed, "a" + std::to_string(i), "T", std::string(4500, 'x') + std::to_string(i)));
  }
  writeLibrary({feed}, articles);
  ASSERT_GT(std::filesystem::file_size(libraryPath()), std::uintmax_t{8} << 20);

  auto read = LibraryFile::read(libraryPath());
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ((*read)->feeds, std::vector<Feed>{feed});
  EXPECT_EQ((*read)->articles, articles);

  std::filesystem::resize_file(libraryPath(), std::filesystem::file_size(libraryPath()) - 1);
  auto cut = LibraryFile::read(libraryPath());
  ASSERT_FALSE(cut.ok());
  EXPECT_TRUE(cut.error().starts_with("not valid JSON: ")) << cut.error();
}

// The writer prints 1e20 as a 21-digit integer: a file holding such a number must load again. A
// sync entry stamped past the year 9999 is left out; everything else stays.
TEST_F(LibraryFileTest, LargeNumbersLoadAndFarFutureSyncEntriesAreLeftOut) {
  const Feed feed = test::makeFeed();
  LibraryFile::Content content;
  content.feeds = std::make_shared<const std::vector<Feed>>(std::vector<Feed>{feed});
  content.articles = std::make_shared<const std::vector<Article>>(std::vector<Article>{test::makeArticle(feed, "a")});
  content.contents = std::make_shared<const LibraryFile::ContentMap>();
  content.translations = std::make_shared<const LibraryFile::TranslationMap>();
  content.deletedArticleIDs = std::make_shared<const LibraryFile::IDSet>();
  content.readingProgress = std::make_shared<const LibraryFile::ProgressMap>(
      LibraryFile::ProgressMap{{"a", ReadingProgress{{}, 1e20, 0.5, {}}}, {"b", ReadingProgress{{}, -1e300, 1, {}}}});
  LibrarySyncState state = LibrarySyncState::fresh();
  LibrarySyncEntry far{SharedText("true"), Date{1e300}, "1B4E28BA-2FA1-4D3B-A3F5-EF19B5A7633B"};
  LibrarySyncEntry near{SharedText("false"), Date{700000000}, "baseline"};
  state.document.entries.insert_or_assign("read:far", far);
  state.document.entries.insert_or_assign("read:near", near);
  content.syncState = std::make_shared<const LibrarySyncState>(state);
  ASSERT_TRUE(LibraryFile::writeAtomically(libraryPath(), content).ok());

  auto read = LibraryFile::read(libraryPath());
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(read->has_value());
  const LibrarySnapshot& snapshot = **read;
  ASSERT_TRUE(snapshot.readingProgress);
  EXPECT_EQ(snapshot.readingProgress->at("a").offset, 1e20) << "the offset is kept as it is";
  EXPECT_EQ(snapshot.readingProgress->at("b").offset, -1e300);
  ASSERT_TRUE(snapshot.syncState);
  EXPECT_EQ(snapshot.syncState->document.entries.size(), 1u);
  EXPECT_EQ(snapshot.syncState->document.entries.at("read:near"), near);
  EXPECT_EQ(snapshot.articles.size(), 1u);
}

}  // namespace
}  // namespace vennic
