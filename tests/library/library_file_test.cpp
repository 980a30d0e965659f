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

}  // namespace
}  // namespace vennic
