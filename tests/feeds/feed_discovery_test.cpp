/*
 * Checks how feeds are found from an address, in two layers. The link scan takes HTML and a base
 * address and returns the feed links in it, without loading anything. Discovery loads the address
 * and then takes the first route that applies: the body is itself a feed, the page links to feeds,
 * or well-known paths at the site root are probed in a fixed order. A table-driven fake loader
 * records the addresses asked for, so tests can check what was not loaded as well as the result;
 * the last test goes through a loopback server instead.
 */
#include "feeds/feed_discovery.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "feeds/loopback_server.h"

namespace vennic {
namespace {

using testing::LoopbackServer;

// The three bodies lead to different outcomes: a titled candidate, a candidate that needs a
// substitute title, and a feed without items.
const std::string kFeedWithItems =
    "<rss><channel><title>Found</title><item><title>a</title><link>/a</link></item></channel></rss>";
const std::string kUntitledFeed = "<rss><channel><item><link>/a</link></item></channel></rss>";
const std::string kEmptyFeed = "<rss><channel><title>Nothing</title></channel></rss>";

// Dereferences the parse result unchecked, so it is only for text known to be a valid address.
Url url(const std::string& text) { return *Url::parse(text); }

std::vector<std::pair<std::string, std::string>> found(std::string_view html,
                                                       const std::string& base =
                                                           "https://site.example/blog/post") {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& feed : FeedDiscovery::links(html, url(base))) {
    out.emplace_back(feed.url.text(), feed.title);
  }
  return out;
}

using Found = std::vector<std::pair<std::string, std::string>>;

// A link counts when its rel tokens include "alternate", its type is one of the feed media types
// and its href resolves to an http or https address. Names, rel tokens and media types are matched
// without regard to case.
TEST(FeedDiscoveryLinks, findsAlternateFeedLinksByTheRules) {
  struct Case {
    const char* name;
    std::string html;
    Found expected;
  };
  const Case cases[] = {
      {"rss then atom, in page order",
       R"(<link rel="alternate" type="application/rss+xml" title="Posts" href="/rss">
          <LINK REL=alternate TYPE="application/atom+xml" HREF='atom.xml'>)",
       {{"https://site.example/rss", "Posts"}, {"https://site.example/blog/atom.xml", "Atom"}}},
      {"one address linked twice keeps the first title",
       R"(<link rel="alternate" type="application/rss+xml" title="First" href="/feed">
          <link rel="alternate" type="application/rss+xml" title="Second" href="https://site.example/feed">)",
       {{"https://site.example/feed", "First"}}},
      {"relation among other tokens; media type with a parameter",
       R"(<link rel="feed  Alternate" type=" application/RSS+xml; charset=utf-8" href="/a">)",
       {{"https://site.example/a", "RSS"}}},
      {"html media type, other relations and missing href are dropped",
       R"(<link rel="alternate" type="text/html" href="/h"><link rel="stylesheet" type="application/rss+xml" href="/s">
          <link rel="alternate" type="application/rss+xml"><link rel="alternate" href="/notype">)",
       {}},
      {"rdf is titled RSS; empty title falls back; spaces around a title stay",
       R"(<link rel="alternate" type="application/rdf+xml" title="" href="/rdf">
          <link rel="alternate" type="application/atom+xml" title=" Spaced " href="/atom">)",
       {{"https://site.example/rdf", "RSS"}, {"https://site.example/atom", " Spaced "}}},
      {"an http base applies to every link, also those before it",
       R"(<link rel="alternate" type="application/rss+xml" href="before"><base href="https://cdn.example/x/">
          <base href="https://ignored.example/"><link rel="alternate" type="application/rss+xml" href="after">)",
       {{"https://cdn.example/x/before", "RSS"}, {"https://cdn.example/x/after", "RSS"}}},
      {"a base with another scheme changes nothing",
       R"(<base href="javascript:void"><link rel="alternate" type="application/rss+xml" href="f">)",
       {{"https://site.example/blog/f", "RSS"}}},
      {"links with other schemes or no host are dropped",
       R"(<link rel="alternate" type="application/rss+xml" href="ftp://site.example/f">
          <link rel="alternate" type="application/rss+xml" href="javascript:void">)",
       {}},
      {"one-line comments and scripts hide links; a comment across lines does not",
       "<!-- <link rel=\"alternate\" type=\"application/rss+xml\" href=\"/c1\"> -->\n"
       "<script type=\"x\"><link rel=\"alternate\" type=\"application/rss+xml\" href=\"/s1\"></script>\n"
       "<!--\n<link rel=\"alternate\" type=\"application/rss+xml\" href=\"/c2\">\n-->",
       {{"https://site.example/c2", "RSS"}}},
      {"attribute references: &amp; in any case, &quot; and &#39; exactly, nothing else",
       R"(<link rel="alternate" type="application/rss+xml" href="/f?a=1&AMP;b=2" title="&quot;Q&quot; &QUOT; &#39;s&nbsp;">)",
       {{"https://site.example/f?a=1&b=2", "\"Q\" &QUOT; 's&nbsp;"}}},
      {"a > inside a quoted value stays in the tag",
       R"(<link title="a > b" rel="alternate" type="application/rss+xml" href="/gt">)",
       {{"https://site.example/gt", "a > b"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(found(c.html), c.expected);
  }
}

// Neither a tag of some 200,000 characters nor one that never closes its quote may swallow the
// link that follows.
TEST(FeedDiscoveryLinks, aHugeTagDoesNotHideTheLinksAfterIt) {
  const std::string huge = "<link rel=\"icon\" data-x=\"" + std::string(100000, 'a') + "\" " +
                           std::string(100000, 'b') + ">";
  // The single quote opened here has no partner anywhere later, as the real link uses double
  // quotes only. A scan that looked for the closing quote at any price would run to the end of the
  // page.
  const std::string unclosed = "<link title='" + std::string(100000, 'c') + " >\n";
  const std::string html = huge + unclosed +
                           R"(<link rel="alternate" type="application/rss+xml" href="/after">)";
  EXPECT_EQ(found(html), (Found{{"https://site.example/after", "RSS"}}));
}

// No clock is read here: a scan whose cost grows faster than the page shows up as a test that
// takes far too long. The expected links also make sure that speed isn't bought by giving up on
// the page.
TEST(FeedDiscoveryLinks, hostilePagesScanInLinearTimeAndKeepTheirLinks) {
  // Each of these took hours or days at 8 MB when the scan backtracked.
  const std::string link = R"(<link rel="alternate" type="application/rss+xml" href="/feed">)";
  const std::size_t kSize = 2'000'000;
  // Repeats the piece until the page has at least kSize bytes. "<link " has 6, so it is repeated
  // 333,334 times, giving 2,000,004 bytes.
  auto flood = [&](std::string_view piece) {
    std::string page;
    page.reserve(kSize + link.size());
    while (page.size() < kSize) page += piece;
    return page;
  };
  struct Case {
    const char* name;
    std::string html;
    Found expected;
  };
  const Found one{{"https://site.example/feed", "RSS"}};
  // All but the last row repeat something that is opened and not properly closed, where looking
  // for the end from every opening would cost the rest of the page each time. The last row has
  // closed comments on the same line as the link: each must end at its own "-->" and not reach
  // across what follows.
  const Case cases[] = {
      {"open link tags, then the link", flood("<link ") + link, one},
      {"open comments, then the link", flood("<!-- ") + link, one},
      {"open scripts, then the link", flood("<script>") + link, one},
      {"open script tags without their end", flood("<script ") + link, one},
      {"a flood of open tags with quotes", flood("<link a=\"") + link, one},
      {"one line of comments around the link", flood("<!-- x --> ") + link, one},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(found(c.html), c.expected);
  }
}

// The page does hold a valid link, so the empty list comes from the token alone. An empty result
// therefore doesn't prove that a page has no feeds; a caller has to look at the token too.
TEST(FeedDiscoveryLinks, aCancelledScanStopsEarly) {
  CancellationToken cancel;
  cancel.cancel();
  const std::string page = R"(<link rel="alternate" type="application/rss+xml" href="/feed">)";
  EXPECT_TRUE(FeedDiscovery::links(page, url("https://site.example/"), &cancel).empty());
}

// A loader answering from a table and recording what was asked, in order.
struct FakeSite {
  struct Page {
    // The map's operator[] creates an empty Page before a test assigns to it, so a default
    // constructor is needed beside the other one.
    Page() = default;
    // The defaults let a test write just a body, a body with a final address to stand for a
    // redirect, or all three to make the load fail.
    Page(std::string body, std::string final = {}, std::optional<Error> error = {})
        : body(std::move(body)), final(std::move(final)), error(std::move(error)) {}
    std::string body;
    std::string final;  // empty: the address asked for
    std::optional<Error> error;
  };
  std::map<std::string, Page> pages;
  // Filled before the table is consulted, so addresses that end in a 404 or an error are listed
  // too.
  std::vector<std::string> loads;

  FeedLoad loader() {
    // The lambda is a coroutine, and its captured pointer lives in the lambda object, not in the
    // coroutine's frame. Both the returned loader and this FakeSite must therefore outlive the
    // running task. The token is ignored, so noticing a cancellation is left to the discovery
    // code.
    return [this](Url address, CancellationToken) -> Task<Result<Downloaded, Error>> {
      loads.push_back(address.text());
      const auto found = pages.find(address.text());
      // An address missing from the table behaves like a missing page on a real site, so tests
      // only list the pages that matter.
      if (found == pages.end()) co_return ReaderError::http(404).toError();
      if (found->second.error) co_return *found->second.error;
      const std::string final = found->second.final.empty() ? address.text() : found->second.final;
      co_return Downloaded{found->second.body, *Url::parse(final), {}};
    };
  }
  // Returns only when discovery has finished, so the list of loads is complete when a test reads
  // it.
  Result<std::vector<DiscoveredFeed>, Error> discover(const std::string& address,
                                                      CancellationToken cancel = {}) {
    return runUntilComplete(FeedDiscovery::discover(url(address), cancel, loader()));
  }
};

// The candidate carries the address reached after redirects, not the one entered: "/go" is asked
// for and "/final.xml" is returned.
TEST(FeedDiscoveryDiscover, anAddressThatIsAFeedIsTheOneCandidate) {
  FakeSite site;
  site.pages["https://a.example/go"] = {kFeedWithItems, "https://a.example/final.xml"};
  site.pages["https://b.example/rss"] = {kUntitledFeed};
  auto a = site.discover("https://a.example/go");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, (std::vector<DiscoveredFeed>{{url("https://a.example/final.xml"), "Found"}}));
  auto b = site.discover("https://b.example/rss");
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b->at(0).title, "b.example");  // no title: the host of the final address
}

// If the entered address is a feed, even an empty one, the search ends there with emptyFeed.
// During probing an empty feed is merely passed over.
TEST(FeedDiscoveryDiscover, aFeedWithoutItemsIsReportedAndNothingElseIsTried) {
  FakeSite site;
  site.pages["https://a.example/"] = {kEmptyFeed};
  auto result = site.discover("https://a.example/");
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(isReaderError(result.error(), ReaderError::Kind::emptyFeed));
  EXPECT_EQ(site.loads.size(), 1u);
}

TEST(FeedDiscoveryDiscover, pageLinksAreReturnedUnloaded) {
  FakeSite site;
  // "/broken" is not in the table and would answer 404 if it were loaded. It is returned all the
  // same, and the single recorded load is the page itself.
  site.pages["https://a.example/"] = {
      "<html><head><link rel=alternate type=application/atom+xml href=/broken></head></html>"};
  auto result = site.discover("https://a.example/");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(*result, (std::vector<DiscoveredFeed>{{url("https://a.example/broken"), "Atom"}}));
  EXPECT_EQ(site.loads.size(), 1u);
}

TEST(FeedDiscoveryDiscover, aLatin1PageIsRead) {
  FakeSite site;
  // The byte E9 is "é" in Latin-1 but not valid UTF-8 on its own, so the page must be decoded
  // before the scan. The title is expected back as UTF-8.
  site.pages["https://a.example/"] = {
      "<link rel=alternate type=application/rss+xml title=\"Caf\xE9\" href=/f>"};
  auto result = site.discover("https://a.example/");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->at(0).title, "Café");
}

// Probes replace the path and drop the query, so "/blog/index.html?x=1" leads to "/feed" at the
// root and not below "/blog/". On the way the test passes a 404, a page that is no feed and a feed
// without items, and none of them ends the search.
TEST(FeedDiscoveryDiscover, probesTheSiteRootInOrderAndStopsAtTheFirstFeed) {
  FakeSite site;
  site.pages["https://a.example/blog/index.html?x=1"] = {"<html>no links</html>"};
  // "/feed" answers 404 (not in the table).
  site.pages["https://a.example/rss.xml"] = {"<html>not a feed</html>"};
  site.pages["https://a.example/atom.xml"] = {kEmptyFeed};
  site.pages["https://a.example/feed.xml"] = {kFeedWithItems, "https://a.example/real.xml"};
  auto result = site.discover("https://a.example/blog/index.html?x=1");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(*result, (std::vector<DiscoveredFeed>{{url("https://a.example/real.xml"), "Found"}}));
  EXPECT_EQ(site.loads, (std::vector<std::string>{
                            "https://a.example/blog/index.html?x=1", "https://a.example/feed",
                            "https://a.example/rss.xml", "https://a.example/atom.xml",
                            "https://a.example/feed.xml"}));
}

TEST(FeedDiscoveryDiscover, anAddressAlreadyLoadedIsNotProbedAgain) {
  FakeSite site;
  // "/feed" is the address itself, "/rss.xml" its final address: neither is loaded again.
  site.pages["https://a.example/feed"] = {"<html></html>", "https://a.example/rss.xml"};
  // Of the four paths only "/atom.xml" and "/feed.xml" remain. Both answer 404, and running out of
  // paths gives feedNotFound, not the 404 of the last probe.
  auto second = site.discover("https://a.example/feed");
  ASSERT_FALSE(second.ok());
  EXPECT_TRUE(isReaderError(second.error(), ReaderError::Kind::feedNotFound));
  EXPECT_EQ(site.loads, (std::vector<std::string>{"https://a.example/feed",
                                                  "https://a.example/atom.xml",
                                                  "https://a.example/feed.xml"}));
}

// An error of the first load comes back unchanged, whereas a failed probe normally just leads to
// the next path. Cancellation is the exception and ends the search at either stage.
TEST(FeedDiscoveryDiscover, errorsOfTheFirstLoadAndCancellation) {
  FakeSite site;
  const Error refused{"g-io-error-quark", G_IO_ERROR_CONNECTION_REFUSED, "Connection refused"};
  site.pages["https://down.example/"] = {"", "", refused};
  auto down = site.discover("https://down.example/");
  ASSERT_FALSE(down.ok());
  EXPECT_EQ(down.error(), refused);

  site.pages["https://page.example/"] = {"<html></html>"};
  CancellationToken cancel;
  // Cancelled before discovery starts. The fake loader pays no attention to that and still
  // delivers the page, so the test shows that the token is checked before the first probe.
  cancel.cancel();
  auto cancelled = site.discover("https://page.example/", cancel);
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error().domain, "g-io-error-quark");
  EXPECT_EQ(cancelled.error().code, G_IO_ERROR_CANCELLED);
  EXPECT_EQ(site.loads.back(), "https://page.example/");  // no probe was loaded

  // A probe cancelled in flight ends discovery too, rather than trying the next path.
  FakeSite racing;
  racing.pages["https://r.example/"] = {"<html></html>"};
  // No token is cancelled here; only the load reports it. The error code alone has to stop the
  // search, so the recorded loads are the page and "/feed", with no third.
  racing.pages["https://r.example/feed"] = {"", "", Error{"g-io-error-quark", G_IO_ERROR_CANCELLED, "x"}};
  auto raced = racing.discover("https://r.example/");
  ASSERT_FALSE(raced.ok());
  EXPECT_EQ(raced.error().code, G_IO_ERROR_CANCELLED);
  EXPECT_EQ(racing.loads.size(), 2u);
}

TEST(FeedDiscoveryDiscover, aCancellationDuringThePageIsHeededBeforeItsLinksAreReturned) {
  CancellationToken cancel;
  // Captures the outer token by reference and cancels it in the middle of the load, then still
  // succeeds with a page that holds a usable link. Without a check after the load, that link would
  // be returned as a normal result.
  FeedLoad load = [&cancel](Url address, CancellationToken) -> Task<Result<Downloaded, Error>> {
    cancel.cancel();  // the user closes the sheet while the page arrives
    co_return Downloaded{R"(<link rel="alternate" type="application/rss+xml" href="/f">)", address, {}};
  };
  auto result = runUntilComplete(FeedDiscovery::discover(url("https://a.example/"), cancel, load));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, G_IO_ERROR_CANCELLED);
}

// No loader is passed, so discovery uses its default one and the requests go over a real
// connection.
TEST(FeedDiscoveryDiscover, findsTheFeedsOfASiteServedOnLoopback) {
  LoopbackServer server;
  server.on("/", LoopbackServer::Response{
                     200, "<html><head><title>Site</title>"
                          "<link rel=\"alternate\" type=\"application/rss+xml\" title=\"Site feed\" "
                          "href=\"/feed.xml\"></head><body>hello</body></html>"});
  server.on("/feed.xml", LoopbackServer::Response{200, kFeedWithItems});
  server.on("/plain", LoopbackServer::Response{200, "<html><body>no links</body></html>"});
  // "/feed.xml" is a feed as well, but "/atom.xml" comes earlier in the probe order and so must be
  // the one found.
  server.on("/atom.xml", LoopbackServer::Response{200, kFeedWithItems});

  auto page = runUntilComplete(FeedDiscovery::discover(url(server.url("/"))));
  ASSERT_TRUE(page.ok()) << page.error().message;
  // The title is the one in the link tag, not the "Found" inside the feed, because linked feeds
  // are not loaded.
  EXPECT_EQ(*page, (std::vector<DiscoveredFeed>{{url(server.url("/feed.xml")), "Site feed"}}));

  // Probing: "/feed" is 404, "/rss.xml" 404, "/atom.xml" the feed.
  auto probed = runUntilComplete(FeedDiscovery::discover(url(server.url("/plain"))));
  ASSERT_TRUE(probed.ok()) << probed.error().message;
  EXPECT_EQ(probed->at(0).url.text(), server.url("/atom.xml"));
  EXPECT_EQ(probed->at(0).title, "Found");
}

}  // namespace
}  // namespace vennic
