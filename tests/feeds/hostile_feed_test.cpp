// Documents built to make the parser spend time or memory out of all proportion to their size.
// Each must end with its outcome at once; benchmarks (bench/hostile_input_bench.cpp) show that
// time and memory stay linear in the size.
#include <gtest/gtest.h>

#include <string>

#include "feeds/feed_parser.h"
#include "feeds/markup_scan.h"

namespace vennic {
namespace {

// The title "Stored" is what a parse falls back on when the document gives the feed no usable
// title, and nestedTitlesTakeTheFirstThatIsNotBlank checks for it. Both parse results are
// dereferenced directly, so the two literals must stay valid.
Feed testFeed() {
  return Feed{*Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
              *Url::parse("https://example.com/feed.xml"), "Stored", TranslationPolicy::automatic};
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Each use of the entity costs three bytes in the document but stands for entityBytes characters
// of text. With 100,000 bytes and 100 uses, the references take 300 bytes and expand to 10,000,000
// characters.
std::string withEntity(std::size_t entityBytes, std::string_view body) {
  return "<!DOCTYPE rss [<!ENTITY e \"" + std::string(entityBytes, 'x') + "\">]><rss><channel>" +
         std::string(body) + "</channel></rss>";
}

// Every attribute brings its own leading space, so the result goes straight after a tag name: a
// count of 2 gives a0='1' and a1='1'. The numbers keep the names distinct, since a repeated name
// would be an XML error by itself and hide the bound under test. Single quotes let the text sit
// inside a double-quoted entity value.
std::string attributes(std::size_t count, std::string_view prefix = "a") {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += " " + std::string(prefix) + std::to_string(i) + "='1'";
  return out;
}

TEST(HostileFeed, everyShapeEndsWithItsOutcome) {
  struct Case {
    const char* name;
    std::string xml;
    std::optional<ReaderError> error;  // none: parses
  };
  // Cases that put attributes on the item write their own opening tag and append substr(6) of this
  // string, which drops the six characters of the plain opening tag. A change to how the string
  // begins must be carried over to them.
  const std::string item = "<item><title>t</title></item>";
  // Two bounds are tested from both sides. For entity text, 10,000 bytes used 100 times make 1 MB
  // and parse, while 100,000 bytes used as often are refused. For attributes, exactly
  // kMaxAttributes on one tag parse and one more is refused.
  const Case cases[] = {
      // 100 KB used a hundred times is 10 MB of text: past the cap, wherever it is used.
      {"entity expansion in a body",
       withEntity(100'000, "<item><description>" + repeat("&e;", 100) + "</description></item>"),
       ReaderError::responseTooLarge()},
      {"entity expansion in a title",
       withEntity(100'000, "<item><title>" + repeat("&e;", 100) + "</title></item>"),
       ReaderError::responseTooLarge()},
      {"entity expansion outside any item", withEntity(100'000, repeat("&e;", 100) + item),
       ReaderError::responseTooLarge()},
      {"entity expansion in an attribute",
       withEntity(100'000, "<item><link href=\"" + repeat("&e;", 100) + "\"/></item>"),
       ReaderError::responseTooLarge()},
      {"entity expansion within the cap",
       withEntity(10'000, "<item><description>" + repeat("&e;", 100) + "</description></item>"),
       std::nullopt},
      {"an attribute's entities nesting without end",
       "<!DOCTYPE rss [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><rss><channel><item><link href=\"&a;\"/>"
       "</item></channel></rss>",
       ReaderError::invalidFeed()},
      {"as many attributes as a tag may have",
       "<rss><channel><item" + attributes(MarkupScan::kMaxAttributes) + ">" + item.substr(6) +
           "</channel></rss>",
       std::nullopt},
      {"one attribute more",
       "<rss><channel><item" + attributes(MarkupScan::kMaxAttributes + 1) + ">" + item.substr(6) +
           "</channel></rss>",
       ReaderError::invalidFeed()},
      {"a flood of namespace declarations",
       "<rss" + attributes(40'000, "xmlns:n") + "><channel>" + item + "</channel></rss>",
       ReaderError::invalidFeed()},
      {"an attribute flood inside an entity's markup",
       "<!DOCTYPE rss [<!ENTITY e \"<b" + attributes(1000) + "/>\">]><rss><channel>" + item +
           "</channel></rss>",
       ReaderError::invalidFeed()},
      {"a flood of distinct child names",
       [] {
         std::string children;
         // The bound is inclusive on purpose: counting from 0 to kMaxNames gives kMaxNames + 1
         // distinct names, one too many even before rss, channel and item are counted.
         for (std::size_t i = 0; i <= MarkupScan::kMaxNames; ++i) children += "<c" + std::to_string(i) + "/>";
         return "<rss><channel><item>" + children + "</item></channel></rss>";
       }(),
       ReaderError::invalidFeed()},
      {"quotes and markup-like text that are no start tags",
       "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY q \"a > b\"><!-- <x" + attributes(300) +
           "> --><?pi <y" + attributes(300) + ">?>]><rss><channel><item><title a=\">" +
           attributes(300) + "\">t</title><description><![CDATA[<z" + attributes(300) +
           ">]]></description></item></channel></rss>",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = FeedParser(testFeed()).parse(c.xml);
    if (c.error) {
      // An ASSERT leaves the whole test, so a document that parses by mistake also ends the cases
      // after it; error() is read only once a failure is certain.
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), *c.error);
    } else {
      EXPECT_TRUE(result.ok()) << result.error().message();
    }
  }
}

// Deep nesting is costly if each title gathers the text of all titles inside it. One space per
// level at 160,000 levels would then mean about 12.8 billion characters copied, although the
// document holds only 160,000 of them.
TEST(HostileFeed, nestedTitlesTakeTheFirstThatIsNotBlank) {
  constexpr std::size_t kDepth = 160'000;  // 2.5 MB
  // The space after each opening tag gives every level some whitespace of its own, so the titles
  // are blank rather than empty. A level takes 16 bytes, 8 to open and 8 to close.
  const std::string open = repeat("<title> ", kDepth), close = repeat("</title>", kDepth);
  const std::string item = "<item><title>i</title></item>";
  auto blank = FeedParser(testFeed()).parse("<rss><channel>" + open + close + item + "</channel></rss>");
  ASSERT_TRUE(blank.ok());
  EXPECT_EQ(blank->title, "Stored");

  // The innermost ends first: the first title that is not blank.
  auto inner = FeedParser(testFeed())
                   .parse("<rss><channel>" + open + "Inner" + close + "<title>Later</title>" + item +
                          "</channel></rss>");
  ASSERT_TRUE(inner.ok());
  EXPECT_EQ(inner->title, "Inner");
}

TEST(HostileFeed, aFloodOfChildrenWithinTheNameBoundKeepsItsValues) {
  std::string children;
  // The names c0 to c4999 are all different, so this count has to stay below MarkupScan::kMaxNames
  // or the parse fails. The real title and description come after them, which shows that values
  // found late are still kept.
  for (int i = 0; i < 5000; ++i) children += "<c" + std::to_string(i) + ">v</c" + std::to_string(i) + ">";
  auto result = FeedParser(testFeed())
                    .parse("<rss><channel><item>" + children +
                           "<title>Last</title><description>Body</description></item></channel></rss>");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->articles[0].title, "Last");
  EXPECT_EQ(result->articles[0].html.str(), "Body");
}

}  // namespace
}  // namespace vennic
