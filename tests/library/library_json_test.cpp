/*
 * Pins down the JSON form of the library's records and of the whole snapshot, both as read and as
 * written. Single records go through the decode helper, which parses one document and hands its
 * root to the reader under test; snapshots go through LibraryJson::decodeSnapshot. Results are
 * mostly compared as text: the encoded bytes on the way out and, for a bad member, a message that
 * starts with its path on the way in. Reading is strict about required members and their types but
 * passes over unknown keys.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "library/library_json.h"
#include "platform/json_reader.h"

namespace vennic {
namespace {

// One record read from a document of its own, as the library file reads each of its records.
template <typename Record>
Result<Record, JsonError> decode(Result<Record, JsonError> (*read)(simdjson::dom::element, const JsonPath&),
                                 std::string_view json) {
  // simdjson elements point into memory owned by the parser, so the parser has to live until read
  // has returned.
  simdjson::dom::parser parser;
  auto root = JsonReader::parse(parser, json);
  if (!root) return root.error();
  // With an empty path, messages start at the record's own member, as in "policy: missing", where
  // a snapshot gives "articles[1].html: missing".
  return read(*root, JsonPath{});
}

constexpr std::string_view kFeedID = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// The quotes, newline, slashes and half second put escaping and fractional numbers to work
// wherever this article is encoded. The flags are isRead true, isStarred false and isReadLater
// true.
Article sampleArticle() {
  return Article{"93fd41bbaef20ffe03059fd6010faa493c5d6e24ab2b3b1cf2af42131b099eea",
                 *Uuid::parse(kFeedID),
                 "Title \"quoted\"",
                 Url::parse("https://example.com/p/1"),
                 Date{788918400.5},
                 SharedText("<p>a</p>\n"),
                 true,
                 false,
                 true};
}

TEST(LibraryJson, MinimalArticleDecodesWithDefaultsAndWritesItsFlags) {
  // Absent flags and a null one both count as false, though a null policy is refused in a feed.
  auto article = decode(&LibraryJson::readArticle, 
      R"({"id":"a1","feedID":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","title":"T","html":"","isRead":null})");
  ASSERT_TRUE(article.ok()) << article.error().message;
  EXPECT_EQ(article->url, std::nullopt);
  EXPECT_EQ(article->date, std::nullopt);
  EXPECT_FALSE(article->isRead || article->isStarred || article->isReadLater);
  // The output is no echo of the input: all three flags are written, the absent url and date are
  // left out, and the UUID comes back in upper case.
  EXPECT_EQ(LibraryJson::encode(*article),
            R"({"id":"a1","feedID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"T","html":"",)"
            R"("isRead":false,"isStarred":false,"isReadLater":false})");
}

TEST(LibraryJson, SortedCompactArticleIsTheByteExactSyncForm) {
  // The last argument sorts the members by name, so date comes first here, where the default order
  // starts with id. Backslashes inside the raw strings are JSON's own escapes and belong to the
  // expected bytes.
  EXPECT_EQ(LibraryJson::encode(sampleArticle(), JsonWriter::Style::compact, true),
            R"({"date":788918400.5,"feedID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","html":"<p>a<\/p>\n",)"
            R"("id":"93fd41bbaef20ffe03059fd6010faa493c5d6e24ab2b3b1cf2af42131b099eea","isRead":true,)"
            R"("isReadLater":true,"isStarred":false,"title":"Title \"quoted\"","url":"https:\/\/example.com\/p\/1"})");
  Feed feed{*Uuid::parse(kFeedID), *Url::parse("https://example.com/feed"), "F", TranslationPolicy::always};
  EXPECT_EQ(LibraryJson::encode(feed, JsonWriter::Style::compact, true),
            R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","policy":"always","title":"F",)"
            R"("url":"https:\/\/example.com\/feed"})");
}

TEST(LibraryJson, RecordsRoundTrip) {
  Article article = sampleArticle();
  EXPECT_EQ(decode(&LibraryJson::readArticle, LibraryJson::encode(article)).value(), article);

  ContentBlock image{"b1", "image", "", SharedText("<img src=\"x\">"), "https://example.com/x.png"};
  EXPECT_EQ(decode(&LibraryJson::readContentBlock, LibraryJson::encode(image)).value(), image);

  ReadingProgress progress{"b7", 0.25, 0.5, "仅原文"};
  EXPECT_EQ(decode(&LibraryJson::readReadingProgress, LibraryJson::encode(progress)).value(), progress);
}

TEST(LibraryJson, OptionalMembersAreLeftOutWhenNone) {
  auto block = decode(&LibraryJson::readContentBlock, R"({"id":"b","kind":"p","text":"t","html":"<p>t</p>"})");
  ASSERT_TRUE(block.ok());
  EXPECT_EQ(block->imageURL, std::nullopt);
  // The name itself must be missing, so a null imageURL would fail here too.
  EXPECT_EQ(LibraryJson::encode(*block).find("imageURL"), std::string::npos);

  auto progress = decode(&LibraryJson::readReadingProgress, R"({"offset":0,"fraction":0.5})");
  ASSERT_TRUE(progress.ok());
  EXPECT_EQ(progress->anchor, std::nullopt);
  EXPECT_EQ(progress->mode, std::nullopt);
  EXPECT_EQ(LibraryJson::encode(*progress), R"({"offset":0,"fraction":0.5})");
}

TEST(LibraryJson, ValuesTakeTheirStoredForms) {
  auto article = decode(&LibraryJson::readArticle, 
      R"({"id":"a","feedID":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","title":"","html":"","date":0,)"
      R"("url":"HTTP://Example.COM/%7Ea"})");
  ASSERT_TRUE(article.ok());
  EXPECT_EQ(article->date->unix(), 978307200.0);  // 2001-01-01, not 1970
  // The URL keeps its text as given: scheme and host are not lowered and %7E is not decoded. The
  // UUID, by contrast, is put in upper case.
  EXPECT_EQ(article->url->text(), "HTTP://Example.COM/%7Ea");
  EXPECT_EQ(article->feedID.text(), kFeedID);
}

TEST(LibraryJson, StrictFailuresNameWhereTheyAre) {
  // Both fragments lack the outer braces and one required member, policy here and html in the
  // next. A case adds braces alone to get the missing error, or supplies the member to reach
  // another fault.
  const std::string feed = R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","url":"https://e.com/f","title":"F")";
  const std::string article = R"("id":"a","feedID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"T")";
  struct Case {
    std::string json;
    std::string message;
  } cases[] = {
      {"{" + feed + "}", "policy: missing"},
      {"{" + feed + R"(,"policy":"Always"})", "policy: not one of automatic, always, disabled"},
      {"{" + feed + R"(,"policy":null})", "policy: null"},
      {R"({"id":"E621E1F8","url":"https://e.com/f","title":"F","policy":"always"})", "id: not a UUID"},
      {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","url":"e.com/f","title":"F","policy":"always"})",
       "url: not an absolute URL"},
  };
  for (const Case& c : cases) {
    auto result = decode(&LibraryJson::readFeed, c.json);
    ASSERT_FALSE(result.ok()) << c.json;
    EXPECT_EQ(result.error().message, c.message);
  }
  // A flag may be absent or null, but a value of another type, such as the string "true", is an
  // error and is not converted.
  Case articleCases[] = {
      {"{" + article + "}", "html: missing"},
      {"{" + article + R"(,"html":"","date":"2024-01-01"})", "date: expected a number"},
      {"{" + article + R"(,"html":"","isRead":"true"})", "isRead: expected true or false"},
      {"{" + article + R"(,"html":"","url":"https://a b"})", "url: not an absolute URL"},
      {R"({"id":1,"feedID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"T","html":""})", "id: expected a string"},
  };
  for (const Case& c : articleCases) {
    auto result = decode(&LibraryJson::readArticle, c.json);
    ASSERT_FALSE(result.ok()) << c.json;
    EXPECT_EQ(result.error().message, c.message);
  }
  auto progress = decode(&LibraryJson::readReadingProgress, R"({"fraction":0.5})");
  ASSERT_FALSE(progress.ok());
  EXPECT_EQ(progress.error().message, "offset: missing");
}

TEST(LibraryJson, SnapshotWithoutTheOptionalMembersLoadsAndUnknownKeysAreIgnored) {
  // The snapshot has no version member, so this one is skipped and does not appear in the text
  // encoded below.
  auto snapshot = LibraryJson::decodeSnapshot(R"({"version":2,"feeds":[],"articles":[],"contents":{},"translations":{}})");
  ASSERT_TRUE(snapshot.ok()) << snapshot.error().message;
  // None is kept apart from an empty set, so encoding does not bring back a member that the input
  // did not have.
  EXPECT_EQ(snapshot->deletedArticleIDs, std::nullopt);
  EXPECT_EQ(snapshot->readingProgress, std::nullopt);
  EXPECT_FALSE(snapshot->syncState.has_value());
  EXPECT_EQ(LibraryJson::encode(*snapshot), R"({"feeds":[],"articles":[],"contents":{},"translations":{}})");
}

TEST(LibraryJson, ABadRecordAnywhereFailsTheWholeSnapshot) {
  const std::string goodArticle =
      R"({"id":"a","feedID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"T","html":""})";
  const std::string badArticle = R"({"id":"b","feedID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"T"})";
  // Paths count array elements from 0 and name map entries by key: of the two articles the second
  // is bad, hence articles[1].html. The message is matched as a prefix, because the parser's own
  // words follow "not valid JSON: ".
  struct Case {
    std::string json;
    std::string message;
  } cases[] = {
      {R"({"feeds":[],"articles":[],"contents":{}})", "translations: missing"},
      {R"({"feeds":[],"articles":[)" + goodArticle + "," + badArticle + R"(],"contents":{},"translations":{}})",
       "articles[1].html: missing"},
      {R"({"feeds":[],"articles":[],"contents":{"a":{"version":"v","blocks":[{"id":"b","kind":"p","text":"t"}]}},)"
       R"("translations":{}})",
       "contents.a.blocks[0].html: missing"},
      {R"({"feeds":[],"articles":[],"contents":{},"translations":{"k":1}})", "translations.k: expected a string"},
      {R"({"feeds":[],"articles":[],"contents":{},"translations":{},"deletedArticleIDs":[1]})",
       "deletedArticleIDs[0]: expected a string"},
      {R"({"feeds":[],"articles":[],"contents":{},"translations":{},"readingProgress":{"a":{"offset":0}}})",
       "readingProgress.a.fraction: missing"},
      {R"({"feeds":[],"articles":{},"contents":{},"translations":{}})", "articles: expected an array"},
      {R"({"feeds":[],"articles":[],"contents":{},"translations":{})", "not valid JSON: "},
  };
  for (const Case& c : cases) {
    auto result = LibraryJson::decodeSnapshot(c.json);
    ASSERT_FALSE(result.ok()) << c.json;
    EXPECT_TRUE(result.error().message.starts_with(c.message)) << result.error().message;
  }
}

TEST(LibraryJson, FullSnapshotRoundTrips) {
  LibrarySnapshot snapshot;
  snapshot.feeds.push_back(
      Feed{*Uuid::parse(kFeedID), *Url::parse("https://example.com/feed"), "订阅", TranslationPolicy::disabled});
  snapshot.articles.push_back(sampleArticle());
  // A second article with neither url nor date puts a full and a bare record in the same list.
  Article plain = sampleArticle();
  plain.id = "b";
  plain.url.reset();
  plain.date.reset();
  snapshot.articles.push_back(plain);
  snapshot.contents["a"] = CachedContent{"v1", {ContentBlock{"b1", "p", "Hello", SharedText("<p>Hello</p>"), {}}}};
  snapshot.translations["k"] = "你好";
  snapshot.deletedArticleIDs = std::set<std::string>{"x", "y"};
  snapshot.readingProgress = std::map<std::string, ReadingProgress>{{"a", ReadingProgress{{}, 0, 1, {}}}};

  const std::string json = LibraryJson::encode(snapshot);
  auto decoded = LibraryJson::decodeSnapshot(json);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  EXPECT_EQ(decoded->feeds, snapshot.feeds);
  EXPECT_EQ(decoded->articles, snapshot.articles);
  // operator[] would add an empty entry for a missing key, so the size is checked first. Just the
  // blocks are compared here; the version is covered by the comparison of the whole text at the
  // end.
  ASSERT_EQ(decoded->contents.size(), 1u);
  EXPECT_EQ(decoded->contents["a"].blocks, snapshot.contents["a"].blocks);
  EXPECT_EQ(decoded->translations, snapshot.translations);
  EXPECT_EQ(decoded->deletedArticleIDs, snapshot.deletedArticleIDs);
  EXPECT_EQ(decoded->readingProgress, snapshot.readingProgress);
  // Encoding is deterministic: the same library gives the same bytes.
  EXPECT_EQ(LibraryJson::encode(*decoded), json);
}

// A library large enough to be read in several parts keeps its order, and a bad article is named
// as the first one in the file, whichever part it lies in.
TEST(LibraryJson, LargeLibraryKeepsOrderAndReportsTheFirstBadArticle) {
  constexpr std::size_t kCount = 9000;
  LibrarySnapshot snapshot;
  for (std::size_t i = 0; i < kCount; ++i) {
    Article article = sampleArticle();
    // The id equals the article's index, so an index in an error message can be matched to the id
    // that was broken.
    article.id = std::to_string(i);
    article.html = SharedText("<p>" + std::to_string(i) + "</p>");
    snapshot.articles.push_back(std::move(article));
  }
  const std::string json = LibraryJson::encode(snapshot);
  auto decoded = LibraryJson::decodeSnapshot(json);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  EXPECT_EQ(decoded->articles, snapshot.articles);

  // Breaks the article with id `id` by renaming its html member.
  auto breakArticle = [](std::string& text, std::size_t id) {
    // The closing quote in the search keeps id 10 from matching 100 or 1000. Since id is written
    // before html, the first html after it belongs to the same article. The new name has the same
    // length, so no byte moves, and as an unknown key it is ignored, which leaves html missing.
    const std::size_t at = text.find("\"id\":\"" + std::to_string(id) + "\"");
    text.replace(text.find("\"html\"", at), 6, "\"htm_\"");
  };
  // With 7000 and 2500 broken, the answer must be 2500, the lower index, even if the part that
  // holds 7000 is finished earlier.
  struct Case {
    std::vector<std::size_t> broken;
    std::string message;
  } cases[] = {
      {{8999}, "articles[8999].html: missing"},
      {{7000, 2500}, "articles[2500].html: missing"},
      {{4500, 6800, 10}, "articles[10].html: missing"},
  };
  for (const Case& c : cases) {
    std::string bad = json;
    for (std::size_t id : c.broken) breakArticle(bad, id);
    auto result = LibraryJson::decodeSnapshot(bad);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, c.message);
  }
}

TEST(LibraryJson, DuplicateIDsCollapseInTheDeletionSet) {
  auto snapshot = LibraryJson::decodeSnapshot(
      R"({"feeds":[],"articles":[],"contents":{},"translations":{},"deletedArticleIDs":["a","b","a"]})");
  ASSERT_TRUE(snapshot.ok());
  // A repeated id is no error: "a" is listed twice and kept once.
  EXPECT_EQ(snapshot->deletedArticleIDs, (std::set<std::string>{"a", "b"}));
}

TEST(LibraryRecords, EqualityFollowsEveryField) {
  Article a = sampleArticle();
  Article b = a;
  // One flag is enough to make two articles with the same id unequal, so equality must not be used
  // to ask whether two records are the same article.
  b.isStarred = !a.isStarred;
  EXPECT_NE(a, b);
  EXPECT_EQ(a.id, b.id);
  // NaN is unequal to itself, and so is a record that holds it: such a progress looks changed even
  // against its own copy.
  ReadingProgress p{{}, 0, std::nan(""), {}};
  EXPECT_NE(p, p);
}

}  // namespace
}  // namespace vennic
