/*
 * Drives the feed client end to end: cleaning up a typed address, downloading it under size and
 * time limits, and parsing the body into a feed. Most tests register responses on a loopback HTTP
 * server, run the asynchronous download to completion and then inspect the value or error in the
 * result. Where the bytes on the wire must be malformed or repeated, a raw server sends them as
 * written instead. The last test needs no network and pins the error codes and messages.
 */
#include "feeds/feed_client.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <string>

#include "feeds/loopback_server.h"
#include "feeds/raw_http_server.h"

namespace vennic {
namespace {

using testing::LoopbackServer;
using namespace std::chrono_literals;

// The item link has no scheme or host, so the fetch test can check that parsing completes it with
// the server's address.
const std::string kFeed =
    "<rss version=\"2.0\"><channel><title>Served</title>"
    "<item><title>One</title><link>/posts/1</link></item></channel></rss>";

// Blocks until the download has finished. The parse result is dereferenced unchecked, so the
// address must be one that Url::parse accepts; the tests also pass file, ftp and feed addresses
// through here.
Result<Downloaded, Error> download(const std::string& url, DownloadLimits limits = {}) {
  return runUntilComplete(FeedClient::download(*Url::parse(url), limits));
}

// An Error carries its domain as text, so the GLib quark is turned into its string first. Domain
// and code are both compared because GLib error codes are only unique within one domain.
bool isTimeout(const Error& error) {
  return error.domain == g_quark_to_string(G_IO_ERROR) && error.code == G_IO_ERROR_TIMED_OUT;
}

TEST(FeedClientNormalizedURL, followsTheTypedTextRules) {
  struct Case {
    const char* typed;
    const char* url;  // nullptr: invalidURL
  };
  const Case cases[] = {
      {"example.com/feed", "https://example.com/feed"},
      {"  \n example.com/feed \t\n", "https://example.com/feed"},
      {"HTTP://Example.COM/Path", "HTTP://Example.COM/Path"},  // case kept
      {"https://example.com", "https://example.com"},
      {"http://127.0.0.1:8080/rss", "http://127.0.0.1:8080/rss"},
      {"example.com:8080/feed", nullptr},  // the ":" stops the default scheme
      {"/feed.xml", nullptr},
      {"//example.com/feed.xml", nullptr},
      {"feed://example.com/rss", nullptr},
      {"ftp://example.com/rss", nullptr},
      {"file:///etc/passwd", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"https://", nullptr},
      {"https:///path", nullptr},
      {"exa mple.com", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto result = FeedClient::normalizedURL(c.typed);
    // The fatal ASSERT forms come first, so that neither the value nor the error is read from a
    // result that holds the other.
    if (c.url) {
      ASSERT_TRUE(result.ok());
      EXPECT_EQ(result->text(), c.url);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), ReaderError::invalidURL());
    }
  }
}

// "%7E" is an escaped "~", which a URL library may rewrite when it serialises an address again, so
// it shows whether the text was left alone. The route is registered without the query, so the
// server has to find it by path.
TEST(FeedClientDownload, sendsOurTwoHeadersAndReturnsTheBodyAtTheAddressAsGiven) {
  LoopbackServer server;
  server.on("/feed.xml", LoopbackServer::Response{200, kFeed});
  auto result = download(server.url("/feed.xml?a=%7E"));
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->body, kFeed);
  EXPECT_EQ(result->finalURL.text(), server.url("/feed.xml?a=%7E"));  // not re-serialised

  // The server stores header names in lower case, hence the lower-case keys.
  ASSERT_EQ(server.requests().size(), 1u);
  const auto& headers = server.requests()[0].headers;
  EXPECT_EQ(headers.at("user-agent"), "Vennic/0.1 RSS Reader");
  EXPECT_EQ(headers.at("accept"),
            "application/atom+xml, application/rss+xml, application/xml, text/xml, "
            "text/html;q=0.8");
  EXPECT_EQ(headers.count("cookie"), 0u);
}

// The last row breaks both rules at once, a 404 whose body is one byte over the cap, and must be
// reported as an http error. Every status from 200 to 299 in the table passes, even 204 with no
// body, while 304 counts as a failure.
TEST(FeedClientDownload, statusIsTestedBeforeTheSize) {
  struct Case {
    unsigned status;
    std::size_t bodySize;
    bool passes;
  };
  const Case cases[] = {
      {200, 10, true},   {204, 0, true},     {299, 10, true},
      {300, 10, false},  {304, 0, false},    {404, 10, false},
      {500, 10, false},  {404, 8'000'001, false},
  };
  LoopbackServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // Status and size together keep the paths distinct: the two 404 rows become "/s404-10" and
    // "/s404-8000001".
    const std::string path = "/s" + std::to_string(c.status) + "-" + std::to_string(c.bodySize);
    server.on(path, LoopbackServer::Response{c.status, std::string(c.bodySize, 'x')});
    auto result = download(server.url(path));
    ASSERT_EQ(result.ok(), c.passes);
    if (c.passes) {
      EXPECT_EQ(result->body.size(), c.bodySize);
    } else {
      EXPECT_TRUE(isReaderError(result.error(), ReaderError::Kind::http));
      EXPECT_NE(result.error().message.find(std::to_string(c.status)), std::string::npos);
    }
  }
}

// The cap is inclusive: a body of exactly kMaxBodyBytes passes and one more byte fails.
TEST(FeedClientDownload, capsTheBodyAtEightMillionDecodedBytes) {
  LoopbackServer server;
  const std::string exact(FeedClient::kMaxBodyBytes, 'a');
  const std::string over(FeedClient::kMaxBodyBytes + 1, 'a');
  server.on("/exact", LoopbackServer::Response{200, exact});
  server.on("/over", LoopbackServer::Response{200, over});
  LoopbackServer::Response chunked{200, over};
  // Chunked transfer announces no total length, so here the cap can only be applied by counting
  // the bytes as they arrive.
  chunked.chunked = true;
  server.on("/chunked", chunked);
  // A small compressed body that decodes past the cap counts its decoded bytes.
  server.on("/gzip", LoopbackServer::Response{200, LoopbackServer::gzip(over),
                                              {{"Content-Encoding", "gzip"}}});
  // The counterpart to "/gzip": a compressed body below the cap comes back decoded, not as gzip
  // bytes.
  server.on("/gzip-small", LoopbackServer::Response{200, LoopbackServer::gzip(kFeed),
                                                    {{"Content-Encoding", "gzip"}}});

  auto passed = download(server.url("/exact"));
  ASSERT_TRUE(passed.ok());
  EXPECT_EQ(passed->body.size(), FeedClient::kMaxBodyBytes);

  for (const char* path : {"/over", "/chunked", "/gzip"}) {
    SCOPED_TRACE(path);
    auto result = download(server.url(path));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(isReaderError(result.error(), ReaderError::Kind::responseTooLarge));
  }
  auto decoded = download(server.url("/gzip-small"));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->body, kFeed);
}

// "/hop" leads to "/moved" and that to "/final.xml", so one download passes a relative and an
// absolute target. The final address must be that of the last hop, not of the first redirect.
TEST(FeedClientDownload, followsRedirectsOnlyToHttp) {
  LoopbackServer server;
  server.on("/final.xml", LoopbackServer::Response{200, kFeed});
  server.redirect("/moved", server.url("/final.xml"), 301);
  server.redirect("/hop", "/moved");
  server.redirect("/to-file", "file:///etc/passwd");
  server.redirect("/to-ftp", "ftp://127.0.0.1/feed.xml");

  auto moved = download(server.url("/hop"));
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(moved->finalURL.text(), server.url("/final.xml"));
  EXPECT_EQ(moved->body, kFeed);

  for (const char* path : {"/to-file", "/to-ftp"}) {
    SCOPED_TRACE(path);
    auto result = download(server.url(path));
    ASSERT_FALSE(result.ok());
    // libsoup's own refusal, passed through: never a body from elsewhere.
    EXPECT_EQ(result.error().domain, g_quark_to_string(SOUP_SESSION_ERROR));
    EXPECT_EQ(result.error().code, SOUP_SESSION_ERROR_REDIRECT_BAD_URI);
    EXPECT_FALSE(result.error().message.empty());
  }
}

// These parse as addresses, so it is the download that turns them down. Its error kind is
// invalidFeed, unlike the invalidURL that normalizedURL gives for the same schemes.
TEST(FeedClientDownload, addressesThatAreNotHttpAreRefusedBeforeAnyRequest) {
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/feed", "feed://x.example/"}) {
    SCOPED_TRACE(url);
    auto result = download(url);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(isReaderError(result.error(), ReaderError::Kind::invalidFeed));
  }
}

TEST(FeedClientDownload, transferErrorsPassThroughUnchanged) {
  // The server is destroyed before the download starts. That leaves a port number that was just in
  // use and has no listener any more, so the connection is refused.
  unsigned closedPort;
  {
    LoopbackServer server;
    closedPort = server.port();
  }
  auto result = download("http://127.0.0.1:" + std::to_string(closedPort) + "/feed");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().domain, g_quark_to_string(G_IO_ERROR));
  EXPECT_EQ(result.error().code, G_IO_ERROR_CONNECTION_REFUSED);
}

// The first limit bounds the silence between bytes, the second the whole transfer. Each case is
// set up so that only one of them can be the cause.
TEST(FeedClientDownload, slowAndTricklingServersTimeOut) {
  LoopbackServer server;
  LoopbackServer::Response silent{200, kFeed};
  silent.delay = 3000ms;  // nothing at all for longer than the inactivity limit
  server.on("/silent", silent);
  LoopbackServer::Response trickle{200, "x"};
  trickle.trickle = 50ms;  // always active, never done
  trickle.endless = true;
  server.on("/trickle", trickle);
  LoopbackServer::Response slowButSteady{200, "<rss/>"};
  slowButSteady.trickle = 20ms;
  server.on("/steady", slowButSteady);

  // Three seconds of silence exceed the 1s inactivity limit, while the 60s total is far away.
  auto silentResult = download(server.url("/silent"), {1s, 60s});
  ASSERT_FALSE(silentResult.ok());
  EXPECT_TRUE(isTimeout(silentResult.error())) << silentResult.error().message;

  // Data every 50ms keeps the 1s inactivity limit from being reached, so only the 500ms total can
  // end this endless body.
  auto trickleResult = download(server.url("/trickle"), {1s, 500ms});
  ASSERT_FALSE(trickleResult.ok());
  EXPECT_TRUE(isTimeout(trickleResult.error())) << trickleResult.error().message;
  // Either limit is one cause to the user: one text.
  EXPECT_EQ(silentResult.error().message, trickleResult.error().message);

  // A slow body is no error in itself: pauses of 20ms stay well under 1s, and the short body is
  // done within the total.
  auto steady = download(server.url("/steady"), {1s, 10s});
  ASSERT_TRUE(steady.ok()) << steady.error().message;
  EXPECT_EQ(steady->body, "<rss/>");
}

// A connection that closes early gives PARTIAL_INPUT, and framing that contradicts itself or can't
// be read gives INVALID_DATA. Either way the bytes that did arrive must not be returned as a body.
TEST(FeedClientDownload, aBodyThatEndsBeforeItsFramingSaysIsNoFeed) {
  // Chunk sizes are hexadecimal and the rows below depend on this length: AF is 175, and the
  // two-chunk row sends 5 + AA, which is 5 + 170 = 175.
  const std::string body(175, 'x');
  struct Case {
    const char* name;
    std::string response;
    // G_IO_ERROR_FAILED is itself 0, so a row can't expect that error here.
    long code;  // 0: the body arrives whole
    std::size_t bodySize = 0;
  };
  // Repeated but equal lengths are accepted, and so is an extension after a chunk size, as in "AA;
  // ext=1". With neither a length nor chunks, HTTP lets the close of the connection mark the end,
  // so the last row is whole, not cut short.
  const Case cases[] = {
      {"shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n" + body,
       G_IO_ERROR_PARTIAL_INPUT},
      {"two lengths that disagree",
       "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nContent-Length: 175\r\n\r\n" + body,
       G_IO_ERROR_INVALID_DATA},
      {"a chunk size that is not hexadecimal",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n" + body + "\r\n0\r\n\r\n",
       G_IO_ERROR_INVALID_DATA},
      {"a chunk size of 2^64 - 1",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\n" + body,
       G_IO_ERROR_INVALID_DATA},
      {"chunks that stop before the last one",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nAF\r\n" + body + "\r\n",
       G_IO_ERROR_PARTIAL_INPUT},
      {"two equal lengths", "HTTP/1.1 200 OK\r\nContent-Length: 175\r\nContent-Length: 175\r\n\r\n" + body, 0, 175},
      {"chunks that end as they should",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nxxxxx\r\nAA; ext=1\r\n" +
           body.substr(0, 170) + "\r\n0\r\n\r\n",
       0, 175},
      {"an empty chunked body", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 0, 0},
      {"a body that ends with the connection", "HTTP/1.1 200 OK\r\n\r\n" + body, 0, 175},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RawHttpServer server(c.response);
    auto result = download(server.url("/feed.xml"));
    if (c.code == 0) {
      ASSERT_TRUE(result.ok()) << result.error().message;
      EXPECT_EQ(result->body.size(), c.bodySize);
      continue;
    }
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain, "g-io-error-quark");
    EXPECT_EQ(result.error().code, c.code) << result.error().message;
    EXPECT_FALSE(result.error().message.empty());
  }
}

// A 1xx response is only interim, so a client goes on reading for the final one, which never comes
// here.
TEST(FeedClientDownload, anEndlessStreamOfInterimResponsesEndsTheDownload) {
  // Sent from a thread of its own as fast as the socket takes them: before the cap, the main loop
  // stayed inside libsoup for as long as they came.
  testing::RawHttpServer server("", "HTTP/1.1 102 Processing\r\n\r\n", 2'000'000);
  bool timerFired = false;
  // The unary plus turns the lambda into the plain function pointer that GLib takes, so the flag
  // has to travel through the user data argument.
  const guint timer = g_timeout_add(1, +[](gpointer fired) -> gboolean {
    *static_cast<bool*>(fired) = true;
    return G_SOURCE_REMOVE;
  }, &timerFired);
  // With limits of 15s and 60s, INVALID_DATA rather than a timeout shows that the number of
  // interim responses ended the download, not the clock.
  auto result = download(server.url("/feed.xml"), {15s, 60s});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, G_IO_ERROR_INVALID_DATA) << result.error().message;
  EXPECT_LT(server.repeatsSent(), 2'000'000u);  // it ended long before the server would have
  // Once the callback has returned G_SOURCE_REMOVE the id is no longer valid and must not be
  // removed again. A timer still pending must go, because it would write to a local variable that
  // no longer exists.
  if (!timerFired) g_source_remove(timer);
}

// The title comes from the document ("Served"), not from the subscription ("Mine"), and the
// articles carry the subscription's id.
TEST(FeedClientFetch, parsesForTheStoredAddressAfterRedirects) {
  LoopbackServer server;
  server.on("/new/feed.xml", LoopbackServer::Response{200, kFeed});
  server.redirect("/old/feed.xml", server.url("/new/feed.xml"));
  server.on("/page", LoopbackServer::Response{200, "<html><body>hi</body></html>"});
  server.on("/empty", LoopbackServer::Response{204, ""});

  const Feed feed{Uuid::random(), *Url::parse(server.url("/old/feed.xml")), "Mine",
                  TranslationPolicy::automatic};
  auto parsed = runUntilComplete(FeedClient::fetch(feed));
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  EXPECT_EQ(parsed->title, "Served");
  ASSERT_EQ(parsed->articles.size(), 1u);
  EXPECT_EQ(parsed->articles[0].feedID, feed.id);
  // Relative links resolve against the subscription's stored address.
  EXPECT_EQ(parsed->articles[0].url->text(), server.url("/posts/1"));

  // Both answers have a 2xx status and so pass the download; it is the parser that rejects the
  // HTML page and the empty body.
  for (const char* path : {"/page", "/empty"}) {
    SCOPED_TRACE(path);
    const Feed other{Uuid::random(), *Url::parse(server.url(path)), "x",
                     TranslationPolicy::automatic};
    auto failed = runUntilComplete(FeedClient::fetch(other));
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(isReaderError(failed.error(), ReaderError::Kind::invalidFeed));
  }
}

TEST(ReaderError, everyCaseHasAMessageAndItsOwnCode) {
  // The order matters: a case's position is its expected code, from http at 0 to feedNotFound at
  // 5.
  const ReaderError cases[] = {ReaderError::http(404),      ReaderError::invalidFeed(),
                               ReaderError::invalidURL(),   ReaderError::emptyFeed(),
                               ReaderError::responseTooLarge(), ReaderError::feedNotFound()};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Error error = cases[i].toError();
    EXPECT_EQ(error.domain, "ReaderError");
    EXPECT_EQ(error.code, static_cast<long>(i));
    EXPECT_FALSE(error.message.empty());
    // A "%d" still in the text would mean that the status was never put into the message template.
    EXPECT_EQ(error.message.find("%d"), std::string::npos);
  }
  EXPECT_NE(ReaderError::http(503).message().find("503"), std::string::npos);
}

}  // namespace
}  // namespace vennic
