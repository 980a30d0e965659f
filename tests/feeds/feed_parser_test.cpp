/*
 * Feeds documents, read from fixture files or built as strings, through FeedParser and checks the
 * title, articles, ids, keys and errors that come out. The helpers parse and parseOk give the
 * parser the subscription from testFeed, whose address is the base for relative links, whose title
 * is the last fallback and whose id goes into the article ids that idFor recomputes. Two tests go
 * on to LibrarySyncState::articleKey, because a parsed article's keyIdentity has to keep sync keys
 * stable and distinct. One test changes the interface language in the shared Defaults and puts it
 * back before it checks anything. The last test covers FeedDate alone, against fixed Unix times
 * and against ICU.
 */
#include "feeds/feed_parser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "feeds/feed_date.h"
#include "library/digest.h"
#include "library/library_sync_state.h"
#include "library/localization.h"
#include "platform/defaults.h"

namespace vennic {
namespace {

// A fixed id keeps the digests the same from run to run. The literal has to stay a well-formed
// UUID, since the parse result is dereferenced straight away.
const Uuid kFeedID = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

// The defaults are part of the expected values. The /blog/ directory in the address separates a
// document-relative link (post.html becomes /blog/post.html) from a root-relative one (/a/b stays
// at the root), and channelTitleRules expects "Stored" when a document gives no title.
Feed testFeed(std::string url = "https://example.com/blog/feed.xml", std::string title = "Stored") {
  return Feed{kFeedID, *Url::parse(url), std::move(title), TranslationPolicy::automatic};
}

// Passes no server charset, so the parser's default applies; the test of served charsets calls
// FeedParser itself.
Result<ParsedFeed, ReaderError> parse(std::string_view xml, Feed feed = testFeed()) {
  return FeedParser(std::move(feed)).parse(xml);
}

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. After a failure the
// caller gets an empty ParsedFeed, which is why tests assert the article count before they index
// into it.
ParsedFeed parseOk(std::string_view xml) {
  auto result = parse(xml);
  EXPECT_TRUE(result.ok()) << xml;
  return result.ok() ? std::move(result).value() : ParsedFeed{};
}

// Binary mode keeps the bytes exactly as stored, which the UTF-16 and 8-bit fixtures depend on.
// VENNIC_TEST_DATA has to be a string naming the fixture directory. A file that cannot be opened
// gives an empty string, which the parser answers with invalidFeed.
std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(VENNIC_TEST_DATA) + "/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Writes no XML declaration, so a caller can put a declaration or a DOCTYPE in front. The atom and
// content prefixes are declared on the root so that items may use them. Pass an empty channelTitle
// to leave the title element out altogether.
std::string rss(std::string_view items, std::string_view channelTitle = "<title>T</title>") {
  return "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\" "
         "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"><channel>" +
         std::string(channelTitle) + std::string(items) + "</channel></rss>";
}

// Repeats the parser's id scheme: the digest of the feed id's text, a bar and the identity text.
// Tests can then name the readable identity, such as post-1, and a change to the scheme in the
// parser makes them fail.
std::string idFor(std::string_view identity) {
  return digest(kFeedID.text() + "|" + std::string(identity));
}

TEST(FeedParser, readsRss2Fixture) {
  const auto feed = parseOk(readFixture("rss2.xml"));
  EXPECT_EQ(feed.title, "Example Weblog");  // trimmed; the image title does not replace it
  ASSERT_EQ(feed.articles.size(), 3u);

  const Article& first = feed.articles[0];
  EXPECT_EQ(first.id, idFor("post-1"));
  EXPECT_EQ(first.feedID, kFeedID);
  EXPECT_EQ(first.title, "First & foremost");
  EXPECT_EQ(first.url->text(), "https://example.com/posts/1");
  EXPECT_EQ(first.html.str(), "<p>Full <b>body</b> of the first post.</p>");  // content:encoded wins
  // pubDate, not dc:date.
  EXPECT_EQ(first.date, FeedDate::parse("2024-01-01T10:00:00Z"));
  EXPECT_FALSE(first.isRead || first.isStarred || first.isReadLater);

  const Article& second = feed.articles[1];
  // The self link stores an empty value; the link text replaces it and is trimmed and resolved
  // against the subscription's address.
  EXPECT_EQ(second.url->text(), "https://example.com/posts/2");
  // The identity is the address after trimming and resolving, not the link text as it stands in
  // the document.
  EXPECT_EQ(second.id, idFor("https://example.com/posts/2"));
  EXPECT_EQ(second.html.str(), "<p>Escaped &amp; markup</p>");
  EXPECT_EQ(second.date, FeedDate::parse("2024-01-02T08:30:00Z"));

  EXPECT_EQ(feed.articles[2].title, "中文标题");
  EXPECT_EQ(feed.articles[2].date, FeedDate::parse("2024-01-03T01:00:00Z"));
}

TEST(FeedParser, readsRss1FixtureWithoutDates) {
  const auto feed = parseOk(readFixture("rss1.rdf"));
  EXPECT_EQ(feed.title, "RDF Site");
  ASSERT_EQ(feed.articles.size(), 2u);
  EXPECT_EQ(feed.articles[0].url->text(), "https://example.org/a");
  EXPECT_EQ(feed.articles[0].id, idFor("https://example.org/a"));
  EXPECT_EQ(feed.articles[0].html.str(), "About A");
  EXPECT_FALSE(feed.articles[0].date.has_value());  // dc:date is not read
}

TEST(FeedParser, readsAtomFixture) {
  const auto feed = parseOk(readFixture("atom.xml"));
  EXPECT_EQ(feed.title, "Atom Example");
  ASSERT_EQ(feed.articles.size(), 3u);

  const Article& one = feed.articles[0];
  EXPECT_EQ(one.url->text(), "https://example.net/1");  // the link without a relation, not self
  // The tag text is the identity here even though the entry also has an address.
  EXPECT_EQ(one.id, idFor("tag:example.net,2024:1"));
  EXPECT_EQ(one.date, FeedDate::parse("2024-01-05T18:30:02Z"));  // published before updated
  // Inline XHTML is written out again from the parsed nodes: the wrapping div keeps its namespace
  // declaration, and quotes in text come back as &quot;.
  EXPECT_EQ(one.html.str(),
            "<div xmlns=\"http://www.w3.org/1999/xhtml\" class=\"c\">Hello <em>world</em> "
            "&amp; &quot;you&quot;</div>");

  const Article& two = feed.articles[1];
  EXPECT_EQ(two.url->text(), "https://example.net/2b");  // later alternate wins, "Alternate" not
  EXPECT_EQ(two.html.str(), "<p>Two</p>");
  EXPECT_EQ(two.date, FeedDate::parse("2024-01-04T02:00:00.250Z"));

  // Links inside the entry's source (at any depth) are not the entry's own.
  EXPECT_EQ(feed.articles[2].url->text(), "https://example.net/3");
}

// The entries have no id and the same title, and their source links are identical. If a source's
// link were taken for the entry's own, the three would share one address and nothing would be left
// to tell their ids apart.
TEST(FeedParser, entriesCopiedFromOneSourceKeepTheirOwnAddresses) {
  std::string entries;
  for (int i = 0; i < 3; ++i) {
    entries += "<entry><title>E</title><link href=\"/e/" + std::to_string(i) +
               "\"/><source><link href=\"https://origin.example/\"/></source></entry>";
  }
  const auto feed = parseOk("<feed xmlns=\"http://www.w3.org/2005/Atom\">" + entries + "</feed>");
  ASSERT_EQ(feed.articles.size(), 3u);
  EXPECT_EQ(feed.articles[0].url->text(), "https://example.com/e/0");
  EXPECT_EQ(feed.articles[2].url->text(), "https://example.com/e/2");
  EXPECT_NE(feed.articles[0].id, feed.articles[1].id);
}

// The expected strings are UTF-8 whatever the fixture's encoding, so this source file has to be
// saved as UTF-8 too.
TEST(FeedParser, readsEveryCommonEncoding) {
  struct Case {
    const char* file;
    const char* title;
    const char* body;
  };
  const Case cases[] = {
      {"gb2312.xml", "简体中文频道", "新闻正文"},
      {"gbk.xml", "镕基频道", "正文"},
      {"big5.xml", "繁體中文頻道", "新聞內容"},
      {"windows1252.xml", "Café “quotes” €", "naïve"},
      {"latin1.xml", "Grüße", "été"},
      {"utf16.xml", "Sixteen 十六", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto result = parse(readFixture(c.file));
    // A failed ASSERT leaves the whole test, so the cases after it do not run; the trace names the
    // file that stopped it.
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->title, c.title);
    ASSERT_EQ(result->articles.size(), 1u);
    EXPECT_EQ(result->articles[0].html.str(), c.body);
  }
}

// Two errors are kept apart: invalidFeed for input that is not well-formed or whose root is no
// feed, and emptyFeed for a sound feed without a single item. An error replaces the whole result,
// so articles read before a break are not handed out. The xhtml page shows that an item element
// alone does not make a feed.
TEST(FeedParser, rejectsBrokenDocuments) {
  struct Case {
    const char* name;
    std::string xml;
    ReaderError error;
  };
  const Case cases[] = {
      {"breaks after ten items", readFixture("broken_after_ten.xml"), ReaderError::invalidFeed()},
      {"bytes not in the declared encoding", readFixture("bad_encoding.xml"),
       ReaderError::invalidFeed()},
      {"cut off inside an item", rss("<item><title>x</title>").substr(0, 60),
       ReaderError::invalidFeed()},
      {"empty body", "", ReaderError::invalidFeed()},
      {"html page", "<!DOCTYPE html><html><head><title>x</title></head><body>hi</body></html>",
       ReaderError::invalidFeed()},
      {"xhtml page", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><item><title>x</title></item></html>",
       ReaderError::invalidFeed()},
      {"unrelated xml", "<opml><body><outline text=\"x\"/></body></opml>", ReaderError::invalidFeed()},
      {"undeclared entity", rss("<item><title>&nbsp;</title></item>"), ReaderError::invalidFeed()},
      {"no items", rss(""), ReaderError::emptyFeed()},
      {"atom without entries", "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>x</title></feed>",
       ReaderError::emptyFeed()},
      {"item never ends before the root", "<rss><channel><item><title>x</title></channel></rss>",
       ReaderError::invalidFeed()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = parse(c.xml);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
  }
}

// XML allows the declaration only at the very start of a document, so a strict parser refuses one
// that follows a line break. The leading break has to be dropped before the bytes reach it.
TEST(FeedParser, skipsLineBreakBeforeTheXmlDeclaration) {
  auto result = parse(readFixture("leading_newline.xml"));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->title, "Leading newline");
}

TEST(FeedParser, expandsInternalEntitiesButNeverReadsOutsideTheDocument) {
  // The entity goes through two steps. The character reference &#38; is replaced when the entity
  // is declared, leaving "Vennic &amp; Co"; the &amp; is read when the entity is used, giving
  // "Vennic & Co" in the title. In the XHTML body the ampersand is escaped once more as the
  // attribute is written out.
  const auto feed = parseOk(
      "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY brand \"Vennic &#38;amp; Co\">]>" +
      rss("<item><title>&brand; news &brand;</title><link>https://e.com/?b=&brand;</link>"
          "<content type=\"xhtml\"><a title=\"&brand;\">x</a></content></item>"));
  ASSERT_EQ(feed.articles.size(), 1u);
  EXPECT_EQ(feed.articles[0].title, "Vennic & Co news Vennic & Co");
  EXPECT_EQ(feed.articles[0].html.str(), "<a title=\"Vennic &amp; Co\">x</a>");

  // An external entity is neither fetched nor read from disk: the item gets no text from it.
  auto external = parse(
      "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]>" +
      rss("<item><title>a&secret;b</title><link>https://e.com/1</link></item>"));
  // Both outcomes are accepted: the document may be refused, or the reference may vanish so that
  // "a&secret;b" reads "ab". Text from the file in the title would fail the test.
  if (external.ok()) {
    ASSERT_EQ(external->articles.size(), 1u);
    EXPECT_EQ(external->articles[0].title, "ab");
  }
}

TEST(FeedParser, survivesEntityExpansionBomb) {
  std::string doctype = "<!DOCTYPE rss [<!ENTITY a0 \"lollollollollollollollollollol\">";
  // Each entity names the one below it ten times, so &a1; stands for ten copies of a0's text and
  // &a9; for a thousand million.
  for (int i = 1; i <= 9; ++i) {
    doctype += "<!ENTITY a" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) doctype += "&a" + std::to_string(i - 1) + ";";
    doctype += "\">";
  }
  doctype += "]>";
  auto result = parse(doctype + rss("<item><title>&a9;</title></item>"));
  // libxml2's amplification limit stops it; what matters is that it ends, with no giant title.
  if (result.ok()) {
    EXPECT_LT(result->articles[0].title.size(), 100000u);
  }
}

TEST(FeedParser, chooseBodyAndLinkByTheRules) {
  struct Case {
    const char* name;
    const char* item;
    const char* html;
    const char* url;  // empty: no address
  };
  const Case cases[] = {
      {"blank description falls to summary",
       "<item><description>   </description><summary>S</summary></item>", "S", ""},
      {"description kept untrimmed", "<item><description> D </description></item>", " D ", ""},
      {"no body at all", "<item><title>t</title></item>", "", ""},
      {"root-relative link on the subscription's host", "<item><link> /a/b?c=1 </link></item>", "",
       "https://example.com/a/b?c=1"},
      {"document-relative link", "<item><link>post.html</link></item>", "",
       "https://example.com/blog/post.html"},
      {"alternate atom link beats link text",
       "<item><link>https://text.example/</link><atom:link href=\"https://alt.example/\"/></item>",
       "", "https://alt.example/"},
      {"blank link gives no address", "<item><link>  </link></item>", "", ""},
      {"link nested deeper is not the item's",
       "<item><enclosure><link href=\"https://deep.example/\"/></enclosure></item>", "", ""},
      {"a child's text, not its markup, unless it is xhtml",
       "<item><description><p>x&lt;y</p></description></item>", "x<y", ""},
      {"xhtml markup serialised lower-case, attributes escaped, no self-closing form",
       "<item><description type=\"xhtml\"><P Class=\"a&amp;&quot;b\" x='1'>x&lt;y&gt;</P>"
       "<br/><![CDATA[<raw>]]></description></item>",
       "<p Class=\"a&amp;&quot;b\" x=\"1\">x&lt;y&gt;</p><br></br><raw>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto feed = parseOk(rss(c.item));
    ASSERT_EQ(feed.articles.size(), 1u);
    EXPECT_EQ(feed.articles[0].html.str(), c.html);
    // Looks at the first character, so an empty string in the table means that the article must
    // have no address at all.
    if (*c.url) {
      ASSERT_TRUE(feed.articles[0].url.has_value());
      EXPECT_EQ(feed.articles[0].url->text(), c.url);
    } else {
      EXPECT_FALSE(feed.articles[0].url.has_value());
    }
  }
}

// The identity is the first of these that is usable: a guid or id that is not blank, the resolved
// address, then the title followed by the date text.
TEST(FeedParser, identityFollowsGuidIdAddressThenTitleAndDate) {
  const auto feed = parseOk(rss(
      "<item><guid> g </guid><link>https://e.com/1</link></item>"    // guid untrimmed
      "<item><guid> g </guid><link>https://e.com/2</link></item>"    // same guid, same id
      "<item><guid></guid><link>https://e.com/3</link></item>"       // empty guid: the address
      "<item><guid>  </guid><link>https://e.com/4</link></item>"     // blank guid: the address
      "<item><title>Alone</title><pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate></item>"
      "<item><title>Upd</title><updated>2024</updated></item>"
      "<item><title>Bare</title></item>"));
  ASSERT_EQ(feed.articles.size(), 7u);
  EXPECT_EQ(feed.articles[0].id, idFor(" g "));
  // Items that repeat a guid are neither merged nor told apart: both stay in the list under one
  // id, though their addresses differ.
  EXPECT_EQ(feed.articles[1].id, feed.articles[0].id);
  EXPECT_EQ(feed.articles[2].id, idFor("https://e.com/3"));
  EXPECT_EQ(feed.articles[3].id, idFor("https://e.com/4"));
  // Title and date are joined without a separator, and the date is the text as written, not the
  // parsed time. Reformatting it would change the ids of such articles.
  EXPECT_EQ(feed.articles[4].id, idFor("AloneMon, 01 Jan 2024 10:00:00 +0000"));
  EXPECT_EQ(feed.articles[5].id, idFor("Upd2024"));
  EXPECT_EQ(feed.articles[6].id, idFor("Bare"));
}

// The date text x is no readable date but still joins the identity, giving 无标题x. A missing title
// element and an empty one are different cases: only the missing one gets the placeholder.
TEST(FeedParser, untitledItemIdentityDoesNotDependOnTheInterfaceLanguage) {
  const auto feed = parseOk(rss("<item><pubDate>x</pubDate></item><item><title></title></item>"));
  ASSERT_EQ(feed.articles.size(), 2u);
  // Whatever the stored (translated) title reads, the identity holds the key text.
  EXPECT_EQ(feed.articles[0].id, idFor("无标题x"));
  EXPECT_FALSE(feed.articles[0].title.empty());
  EXPECT_EQ(feed.articles[1].title, "");  // an empty title element is an empty title
  EXPECT_EQ(feed.articles[1].id, idFor(""));
}

TEST(FeedParser, untitledItemKeyDoesNotDependOnTheInterfaceLanguage) {
  // The first item has neither title nor address, so its key rests on the placeholder and the
  // date. Its pubDate is 1704103200 in Unix seconds, which the key identity writes with one
  // decimal as 1704103200.0.
  const std::string xml = rss(
      "<item><pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate></item>"
      "<item><title>Titled</title></item><item><link>https://e.com/1</link></item>");
  auto& defaults = Defaults::standard();
  // The setting is shared by the whole process, so its old value is kept for the tests that run
  // later. It may be unset, and then the key is removed again instead of being given a value.
  const auto saved = defaults.string("interfaceLanguage");
  std::vector<ParsedFeed> parses;
  for (const char* language : {"chinese", "english"}) {
    defaults.setString("interfaceLanguage", language);
    parses.push_back(parseOk(xml));
  }
  if (saved) {
    defaults.setString("interfaceLanguage", *saved);
  } else {
    defaults.remove("interfaceLanguage");
  }
  const Feed feed = testFeed();
  EXPECT_NE(parses[0].articles[0].title, parses[1].articles[0].title);  // the word follows
  EXPECT_EQ(LibrarySyncState::articleKey(parses[0].articles[0], feed),
            LibrarySyncState::articleKey(parses[1].articles[0], feed));  // the key does not
  // The key text holds the word of the Chinese interface, so keys made there stay as they were.
  EXPECT_EQ(parses[1].articles[0].keyIdentity, "无标题|1704103200.0");
  // A titled item, and an untitled one with an address, are keyed as they always were.
  EXPECT_FALSE(parses[1].articles[1].keyIdentity.has_value());
  EXPECT_FALSE(parses[1].articles[2].keyIdentity.has_value());
}

// A shared key is extended with a bar and what sets the item apart: its guid, else its enclosure's
// address, else its title and date text. Ids are extended in the same way only where no guid made
// them distinct. Items that share nothing are left alone, since changing their keys would cut them
// off from state already synced.
TEST(FeedParser, itemsThatWouldShareAKeyOrAnIdAreToldApart) {
  const std::string show = "<link>https://show.example/</link>";
  const auto feed = parseOk(rss(
      // Episodes with guids that all link to the show's page.
      "<item><guid>ep1</guid><title>One</title>" + show + "</item>"
      "<item><guid>ep2</guid><title>Two</title>" + show + "</item>"
      // Without guid: told apart by their enclosures, else by title and date.
      "<item><title>Three</title>" + show + "<enclosure url=\"https://cdn.example/3.mp3\"/></item>"
      "<item><title>Four</title>" + show + "<pubDate>Thu, 04 Jan 2024 10:00:00 +0000</pubDate></item>"
      // One id (title and pubDate text) but two dates (published first) and so two keys.
      "<item><title>Same</title><pubDate>x</pubDate><published>2024-01-01T00:00:00Z</published></item>"
      "<item><title>Same</title><pubDate>x</pubDate><published>2024-01-02T00:00:00Z</published></item>"
      // An item alone under its address keeps its id and key.
      "<item><guid>solo</guid><link>https://show.example/solo</link></item>"
      // Two items alike in everything stay one.
      "<item><title>Twin</title><link>https://show.example/twin</link></item>"
      "<item><title>Twin</title><link>https://show.example/twin</link></item>"));
  ASSERT_EQ(feed.articles.size(), 9u);
  const auto& a = feed.articles;
  EXPECT_EQ(a[0].id, idFor("ep1"));  // a guid already gives an id of its own
  EXPECT_EQ(a[1].id, idFor("ep2"));
  EXPECT_EQ(a[0].keyIdentity, "https://show.example/|ep1");
  EXPECT_EQ(a[1].keyIdentity, "https://show.example/|ep2");
  // Without a guid the id would be the show's address, which four items have in common, so here
  // the id takes the enclosure as well as the key does.
  EXPECT_EQ(a[2].id, idFor("https://show.example/|https://cdn.example/3.mp3"));
  EXPECT_EQ(a[2].keyIdentity, "https://show.example/|https://cdn.example/3.mp3");
  EXPECT_EQ(a[3].keyIdentity, "https://show.example/|Four|Thu, 04 Jan 2024 10:00:00 +0000");
  // Title and pubDate text alone would give both items the identity Samex.
  EXPECT_NE(a[4].id, a[5].id);
  // The first half is the ordinary key of an item without an address, title and Unix time
  // (2024-01-01 00:00 UTC is 1704067200). The second half is the title and the date text that was
  // used, which is published and not the pubDate x.
  EXPECT_EQ(a[4].keyIdentity, "Same|1704067200.0|Same|2024-01-01T00:00:00Z");
  EXPECT_FALSE(a[6].keyIdentity.has_value());
  EXPECT_EQ(a[6].id, idFor("solo"));
  // Nothing distinguishes the twins, so they keep one id and one key identity, yet both remain in
  // the list of nine.
  EXPECT_EQ(a[7].id, a[8].id);
  EXPECT_EQ(a[7].keyIdentity, a[8].keyIdentity);

  // Told apart for the sync too: every article but the twins has a key of its own.
  std::set<std::string> keys;
  for (const Article& article : a) keys.insert(LibrarySyncState::articleKey(article, testFeed()));
  // Nine articles, less one because the twins share a key.
  EXPECT_EQ(keys.size(), 8u);
}

TEST(FeedParser, channelTitleRules) {
  struct Case {
    const char* name;
    std::string xml;
    const char* title;
  };
  // The title is looked for in the channel, then in its image, then in the stored subscription,
  // and a blank one counts as missing. The last case needs its empty item, since a feed without
  // items is an error and has no title to check.
  const Case cases[] = {
      {"blank channel title takes the image title",
       rss("<image><title>Img</title></image><item><title>i</title></item>",
           "<title>  </title>"),
       "Img"},
      {"an item title is never the channel's", rss("<item><title>i</title></item>", ""), "Stored"},
      {"no title: the subscription's",
       "<feed><entry><id>1</id></entry></feed>", "Stored"},
      {"entity inside the title", rss("<item/>", "<title>A &amp; B</title>"), "A & B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseOk(c.xml).title, c.title);
  }
}

// An empty element does not use up its turn: the empty title is passed over, Second is taken, and
// Third no longer replaces it. Atom links go the other way, where a later alternate wins.
TEST(FeedParser, firstNonEmptyValueOfAChildWins) {
  const auto feed = parseOk(rss(
      "<item><title></title><title>Second</title><title>Third</title>"
      "<description>One</description><description>Two</description></item>"));
  EXPECT_EQ(feed.articles[0].title, "Second");
  EXPECT_EQ(feed.articles[0].html.str(), "One");
}

// The depth is far beyond what libxml2 accepts by default, and a walk that recursed once per level
// could run out of stack. Copying the inner markup again at each level would make the work
// quadratic, which would show as a very long run.
TEST(FeedParser, deepNestingCostsLinearTimeAndKeepsTheMarkup) {
  constexpr int kDepth = 200000;
  std::string body;
  // A level takes seven bytes, three for the start tag and four for the end tag, so eight per
  // level leaves room for the text and avoids regrowth.
  body.reserve(kDepth * 8);
  for (int i = 0; i < kDepth; ++i) body += "<b>";
  body += "x";
  for (int i = 0; i < kDepth; ++i) body += "</b>";
  const auto feed =
      parseOk(rss("<item><description type=\"xhtml\">" + body + "</description></item>"));
  ASSERT_EQ(feed.articles.size(), 1u);
  EXPECT_EQ(feed.articles[0].html.size(), body.size());
}

TEST(FeedParser, readsADeclaredEncodingAsDeclaredAndAnUndeclaredOneAsBrowsersDo) {
  struct Case {
    const char* name;
    std::string declaration;  // before the document
    std::string title;        // the title element's bytes
    const char* charset;      // the server's Content-Type charset
    const char* expected;     // nullptr: invalidFeed
  };
  // The literal is split because a hex escape takes in all the hex digits that follow it: "\xDFe"
  // would be read as one escape. The "\x81" "b" below is split for the same reason.
  const std::string latin = "Gr\xFC\xDF" "e \x80";  // "Grüße €" in windows-1252
  // A declared encoding is binding: bytes that do not fit it, or a name nobody knows, make the
  // feed invalid. Without a declaration, valid UTF-8 is taken first, then the served charset, then
  // windows-1252. So E1 E2 E3, which is not UTF-8, reads αβγ when served as ISO-8859-7, and byte
  // 81, which windows-1252 leaves open, becomes U+0081, or C2 81 in UTF-8.
  const Case cases[] = {
      {"undeclared 8-bit bytes are windows-1252", "", latin, "", "Grüße €"},
      {"undeclared 8-bit bytes in the served charset", "", "\xE1\xE2\xE3", "ISO-8859-7", "αβγ"},
      {"an unknown served charset falls back", "", latin, "x-no-such-charset", "Grüße €"},
      {"a served UTF-8 that the bytes are not falls back", "", latin, "utf-8", "Grüße €"},
      {"undeclared UTF-8 stays UTF-8 whatever the server says", "", "Grüße", "ISO-8859-1", "Grüße"},
      {"windows-1252's open bytes are C1 controls", "", "a\x81" "b", "", "a\xC2\x81" "b"},
      {"declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "\xE9", "", "é"},
      {"declared in single quotes", "<?xml version='1.0' encoding='iso-8859-1'?>", "\xE9", "", "é"},
      {"declared UTF-8 with bytes that are not", "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
       latin, "", nullptr},
      {"undeclared bytes broken inside CDATA", "", "<![CDATA[a\xC3]]>", "", "aÃ"},
      {"eight-bit bytes labelled UTF-16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "x", "",
       nullptr},
      {"an encoding nobody knows", "<?xml version=\"1.0\" encoding=\"x-unknown\"?>", "x", "",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = FeedParser(testFeed())
                      .parse(c.declaration + rss("<item><title>" + c.title + "</title></item>"),
                             c.charset);
    if (!c.expected) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), ReaderError::invalidFeed());
      continue;
    }
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->articles[0].title, c.expected);
  }
}

// With no byte order mark, the zero byte after each ASCII character at the start (3C 00 3F 00 for
// "<?") is what shows the encoding and its byte order.
TEST(FeedParser, readsUtf16WithoutByteOrderMark) {
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" +
                           rss("<item><title>十六</title></item>");
  // UTF-16LE by hand: every character here is in the Basic Multilingual Plane.
  std::u16string wide;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      wide += static_cast<char16_t>(c);
      i += 1;
    } else {
      // Takes any byte from 80 up as the start of a three-byte sequence: E5 8D 81 becomes 0x5341,
      // which is 十. Text added to this test therefore has to be ASCII or three-byte characters,
      // since two-byte and four-byte sequences would be misread.
      wide += static_cast<char16_t>(((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) |
                                    (utf8[i + 2] & 0x3F));
      i += 3;
    }
  }
  std::string bytes;
  // The low byte goes first, which makes it little-endian: 0x5341 is written as 41 53.
  for (char16_t unit : wide) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  const auto feed = parseOk(bytes);
  EXPECT_EQ(feed.articles[0].title, "十六");
}

TEST(FeedParser, anItemInsideTheOpenItemIsAnOrdinaryDescendant) {
  // A real feed puts an empty <item/> after every description; each item stays whole.
  std::string items;
  // The day runs from 01 to 03 while the weekday stays Mon. 2 January 2024 was a Tuesday, so the
  // date check below also shows that a weekday that does not match is no reason to drop a date.
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    items += "<item><title>Post " + n + "</title><link>https://e.com/" + n +
             "</link><description>Body " + n + "</description><item /><pubDate>Mon, 0" +
             std::to_string(i + 1) + " Jan 2024 10:00:00 +0000</pubDate></item>";
  }
  const auto feed = parseOk(rss(items));
  ASSERT_EQ(feed.articles.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string n = std::to_string(i);
    EXPECT_EQ(feed.articles[i].title, "Post " + n);
    EXPECT_EQ(feed.articles[i].url->text(), "https://e.com/" + n);
    EXPECT_EQ(feed.articles[i].html.str(), "Body " + n);
    EXPECT_TRUE(feed.articles[i].date.has_value());  // a child after the inner item still counts
  }

  // The nested one's own children are no values of the outer one; an Atom entry likewise.
  const auto nested = parseOk(rss("<item><item><title>Inner</title></item></item>"));
  ASSERT_EQ(nested.articles.size(), 1u);
  // The inner title must not reach the outer item, which therefore counts as untitled. L supplies
  // the placeholder in the current interface language, so the check does not depend on that
  // setting.
  EXPECT_EQ(nested.articles[0].title, L(FeedParser::kUntitledKey));
  const auto atom = parseOk(
      "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><id>a</id><title>A</title>"
      "<entry><id>b</id></entry></entry></feed>");
  ASSERT_EQ(atom.articles.size(), 1u);
  EXPECT_EQ(atom.articles[0].id, idFor("a"));
}

TEST(FeedParser, anHtmlTitleIsTheTextOfItsHtml) {
  struct Case {
    const char* name;
    const char* title;  // the title element as written
    const char* expected;
  };
  // An html title is decoded twice. XML turns &amp;#8217; into &#8217;, and the HTML step turns
  // that into ’; a plain or text title stops after the first step and shows the reference. In "a
  // &lt; b" the less-than is followed by a space, so it opens no tag and stays.
  const Case cases[] = {
      {"references decoded", "<title type=\"html\">That&amp;#8217;s Not &amp;amp; What</title>",
       "That’s Not & What"},
      {"named references", "<title type=\"html\">caf&amp;eacute; &amp;hellip; &amp;apos;</title>",
       "café … '"},
      {"tags and comments dropped", "<title type=\"html\">&lt;b&gt;Bold&lt;/b&gt; &lt;!-- x --&gt;move</title>",
       "Bold move"},
      {"a lone less-than stays", "<title type=\"html\">a &amp;lt; b &lt; c</title>", "a < b < c"},
      {"unknown references stay", "<title type=\"html\">&amp;nosuch; &amp;#0;</title>", "&nosuch; &#0;"},
      {"plain text stays as it is", "<title>That&amp;#8217;s &lt;b&gt;</title>", "That&#8217;s <b>"},
      {"text type stays as it is", "<title type=\"text\">&lt;b&gt;</title>", "<b>"},
      {"xhtml is the text of its markup",
       "<title type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">A <b>B</b></div></title>",
       "A B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same element serves as feed title and entry title, so each case checks the rule in both
    // places.
    const auto feed = parseOk(std::string("<feed xmlns=\"http://www.w3.org/2005/Atom\">") + c.title +
                              "<entry><id>1</id>" + c.title + "</entry></feed>");
    EXPECT_EQ(feed.title, c.expected);
    ASSERT_EQ(feed.articles.size(), 1u);
    EXPECT_EQ(feed.articles[0].title, c.expected);
  }
}

TEST(FeedDate, readsTheFeedForms) {
  const double kJan1 = 1704103200;  // 2024-01-01 10:00:00 UTC
  struct Case {
    const char* text;
    std::optional<double> unix;
  };
  // A zone is subtracted to reach UTC: 18:00 at +08:00 and 05:00 EST are both 10:00. With -00:30,
  // 10:00 becomes 10:30 UTC, hence the 1800 seconds; the sign has to count even though the hours
  // are zero. A text without a zone, with an impossible day or with anything after the zone gives
  // no date.
  const Case cases[] = {
      {"2024-01-01T10:00:00Z", kJan1},
      {"2024-01-01T18:00:00+08:00", kJan1},
      {"2024-01-01T05:00:00-0500", kJan1},
      {"2024-01-01T10:00:00.5Z", kJan1 + 0.5},
      {"Mon, 01 Jan 2024 10:00:00 +0000", kJan1},
      {"Mon, 1 Jan 2024 10:00:00 +0000", kJan1},  // one-digit day
      {"Mon, 01 Jan 2024 10:00:00 GMT", kJan1},
      {"Mon, 01 Jan 2024 10:00:00 UT", kJan1},
      {"Mon, 01 Jan 2024 10:00:00 UTC", kJan1},
      {"Mon, 01 Jan 2024 10:00:00 Z", kJan1},
      {"Mon, 01 Jan 2024 18:00:00 +08:00", kJan1},
      {"Mon, 01 Jan 2024 05:00:00 EST", kJan1},
      {"Mon, 01 Jan 2024 02:00:00 PST", kJan1},
      {"01 Jan 2024 10:00:00 +0000", kJan1},
      {"Mon, 01 Jan 2024 10:00 +0000", kJan1},
      {"mon, 01 JAN 2024 10:00:00 +0000", kJan1},
      {"Mon, 01 Jan 2024 10:00:00 -00:30", kJan1 + 1800},
      {"2024-01-01", std::nullopt},
      {"2024-01-01T10:00:00", std::nullopt},  // no zone
      {"2024-02-30T10:00:00Z", std::nullopt},
      {"Mon, 01 Jan 2024 10:00:00 +0000 trailing", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto date = FeedDate::parse(c.text);
    // Stops here on a mismatch, so that both optionals hold a value whenever the check below
    // dereferences them.
    ASSERT_EQ(date.has_value(), c.unix.has_value());
    if (date) {
      EXPECT_DOUBLE_EQ(date->unix(), *c.unix);
    }
    // The quick reader of the usual form and ICU's formats agree wherever ICU reads the text.
    if (const auto icu = FeedDate::parseRFC822WithICU(c.text)) {
      EXPECT_EQ(icu, date);
    }
  }
  // Texts only ICU reads, or that neither reads: the quick reader never accepts more.
  for (const char* text : {"Monday, 01 January 2024 10:00:00 +0000", "Mon, 01 Jan 2024 10:00",
                           "Mon, 31 Feb 2024 10:00:00 +0000", "Mon, 01 Jan 2024 24:00:00 +0000",
                           "01 Jan 2024 10:00 +0000", "Xyz, 01 Jan 2024 10:00:00 +0000"}) {
    SCOPED_TRACE(text);
    // Compares the optionals themselves, so the two readers must either both refuse a text or
    // agree on the instant. No fixed times are listed, which leaves the decision on these odd
    // forms to ICU.
    EXPECT_EQ(FeedDate::parse(text), FeedDate::parseRFC822WithICU(text));
  }
}

}  // namespace
}  // namespace vennic
