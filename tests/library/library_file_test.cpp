/*
 * Checks that a library survives the trip to disk and back, and that its bytes on disk have one
 * fixed form. Each test fills the file at the fixture's library path and then reads it through
 * LibraryFile::read or as raw bytes. LibraryFile::writeAtomically takes a Content, whose parts are
 * shared pointers to constant data, while reading gives a LibrarySnapshot that holds the parts by
 * value. The golden test ties the two together: LibraryJson::encode must give the same text as the
 * file but for the escaping of Base64.
 */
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
    // The html alone comes to 2200 times 4500, or 9,900,000 bytes, past the 8,388,608 asserted
    // below. The number at the end makes each text different, so a piece read twice or out of
    // order shows up in the comparison.
    articles.push_back(test::makeArticle(feed, "a" + std::to_string(i), "T", std::string(4500, 'x') + std::to_string(i)));
  }
  writeLibrary({feed}, articles);
  ASSERT_GT(std::filesystem::file_size(libraryPath()), std::uintmax_t{8} << 20);

  auto read = LibraryFile::read(libraryPath());
  // The outcome has two layers: ok() is false when reading failed, has_value() is false when it
  // went through but gave no library.
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ((*read)->feeds, std::vector<Feed>{feed});
  EXPECT_EQ((*read)->articles, articles);

  // Losing the last byte leaves the JSON incomplete, so the read has to fail as a whole and not
  // hand out the articles that are still intact.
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
  // 1e20 is beyond the largest unsigned 64-bit integer, about 1.8e19, so its digits can't be read
  // back as one and have to become a double. -1e300 asks the same on the negative side.
  content.readingProgress = std::make_shared<const LibraryFile::ProgressMap>(
      LibraryFile::ProgressMap{{"a", ReadingProgress{{}, 1e20, 0.5, {}}}, {"b", ReadingProgress{{}, -1e300, 1, {}}}});
  LibrarySyncState state = LibrarySyncState::fresh();
  // Dates count seconds from the start of 2001: 700000000 falls in March 2023, while 1e300 lies
  // far past the year 9999.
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

// The file's bytes, part by part: records in field order with "/" escaped as the platform's
// encoder writes it, the sync state's Base64 texts with "/" as it is (JSON allows both).
TEST_F(LibraryFileTest, GoldenBytes) {
  const Feed feed{*Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), test::url("https://example.com/feed"), "F",
                  TranslationPolicy::always};
  const Article article{"a", feed.id, "T", test::url("https://example.com/a"), Date{700000000.5},
                        SharedText("<p>x</p>")};
  LibraryFile::Content content;
  content.feeds = std::make_shared<const std::vector<Feed>>(std::vector<Feed>{feed});
  content.articles = std::make_shared<const std::vector<Article>>(std::vector<Article>{article});
  content.contents = std::make_shared<const LibraryFile::ContentMap>(LibraryFile::ContentMap{
      {"a", std::make_shared<const CachedContent>(
                CachedContent{"v", {ContentBlock{"b", "p", "x", SharedText("<p>x</p>"), std::string("i/1")}}})}});
  content.translations = std::make_shared<const LibraryFile::TranslationMap>(LibraryFile::TranslationMap{{"k", "译/文"}});
  content.deletedArticleIDs = std::make_shared<const LibraryFile::IDSet>(LibraryFile::IDSet{"d"});
  content.readingProgress = std::make_shared<const LibraryFile::ProgressMap>(
      LibraryFile::ProgressMap{{"a", ReadingProgress{std::string("p1"), 12, 0.25, std::string("reader")}}});
  LibrarySyncState state;
  state.writer = "W";
  state.directoryAccountID = "acc";
  LibrarySyncState::Values baseline;
  // Three question marks are the bytes 3F 3F 3F, which split into the six-bit groups 15, 51, 60
  // and 63 and so give Pz8/ in Base64. The text thus contains a slash, the one character the two
  // encoders write differently.
  baseline.insert_or_assign("read:a", SharedText("???"));
  state.setBaseline(std::move(baseline));
  state.document.entries.insert_or_assign("read:a", LibrarySyncEntry{SharedText("???"), Date{5}, "W"});
  // An entry with no value is written without a value member, not with a null.
  state.document.entries.insert_or_assign("star:a", LibrarySyncEntry{std::nullopt, Date{1.5}, "baseline"});
  state.removedFeeds.insert_or_assign("f", Date{3});
  content.syncState = std::make_shared<const LibrarySyncState>(state);
  ASSERT_TRUE(LibraryFile::writeAtomically(libraryPath(), content).ok());

  // Records keep the order of their fields, while the members inside syncState stand in
  // alphabetical order. Whole numbers carry no decimal point, and flags are written even when
  // false.
  const std::string golden =
      R"({"feeds":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","url":"https:\/\/example.com\/feed","title":"F",)"
      R"("policy":"always"}],"articles":[{"id":"a","feedID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"T",)"
      R"("url":"https:\/\/example.com\/a","date":700000000.5,"html":"<p>x<\/p>","isRead":false,"isStarred":false,)"
      R"("isReadLater":false}],"contents":{"a":{"version":"v","blocks":[{"id":"b","kind":"p","text":"x",)"
      R"("html":"<p>x<\/p>","imageURL":"i\/1"}]}},"translations":{"k":"译\/文"},"deletedArticleIDs":["d"],)"
      R"("readingProgress":{"a":{"anchor":"p1","offset":12,"fraction":0.25,"mode":"reader"}},)"
      R"("syncState":{"baseline":{"read:a":"Pz8/"},"directoryAccountID":"acc","document":{"entries":{)"
      R"("read:a":{"time":5,"value":"Pz8/","writer":"W"},"star:a":{"time":1.5,"writer":"baseline"}},"version":1},)"
      R"("removedFeeds":{"f":3},"writer":"W"}})";
  EXPECT_EQ(test::readFile(libraryPath()), golden);

  // The same library as a snapshot, with the Base64 texts as the platform's encoder writes them.
  LibrarySnapshot snapshot;
  snapshot.feeds = *content.feeds;
  snapshot.articles = *content.articles;
  snapshot.contents.emplace("a", *content.contents->at("a"));
  snapshot.translations.emplace("k", "译/文");
  snapshot.deletedArticleIDs = std::set<std::string>{"d"};
  snapshot.readingProgress = std::map<std::string, ReadingProgress>{{"a", content.readingProgress->at("a")}};
  snapshot.syncState = state;
  std::string escaped = golden;
  // Each replacement puts a backslash before the slash, so the searched text is gone from that
  // place and the loop ends after its two occurrences, in the baseline and in the entry.
  for (std::size_t at; (at = escaped.find("Pz8/")) != std::string::npos;) escaped.replace(at, 4, R"(Pz8\/)");
  EXPECT_EQ(LibraryJson::encode(snapshot), escaped);
}

}  // namespace
}  // namespace vennic
