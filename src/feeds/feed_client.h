#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "feeds/reader_error.h"
#include "library/feed.h"
#include "library/feed_fetch.h"
#include "library/parsed_feed.h"
#include "platform/async.h"
#include "platform/error.h"
#include "platform/result.h"
#include "platform/url.h"

namespace vennic {

// A downloaded body and the address of the last response after the redirects that were followed.
struct Downloaded {
  std::string body;
  Url finalURL;
  // The charset the response's Content-Type names, as written; empty when it names none.
  std::string charset;
};

// How long a download may take. The defaults are the program's; tests pass short ones.
struct DownloadLimits {
  // No byte sent or received for this long ends the transfer (libsoup's I/O time-out).
  std::chrono::seconds inactivity{15};
  // A refresh fetches one subscription after another, so a server that trickles a byte every few
  // seconds would hold every later one back for ever: a whole download never takes longer.
  std::chrono::milliseconds overall{120'000};
};

// The one place that owns the HTTP rules for feeds, pages and probes: the request headers, the
// time-outs, the body cap, and what every outcome means. Holds no state between calls.
class FeedClient {
 public:
  FeedClient() = delete;

  // 8,000,000 bytes (decimal); the message calls it "8 MB". A compressed body counts its
  // decoded bytes.
  static constexpr std::size_t kMaxBodyBytes = 8'000'000;
  static constexpr const char* kUserAgent = "Vennic/0.1 RSS Reader";
  static constexpr const char* kAccept =
      "application/atom+xml, application/rss+xml, application/xml, text/xml, text/html;q=0.8";

  // The typed text as an absolute http or https address: trimmed, "https://" put in front of a
  // text with no ":" that does not begin with "/", otherwise as typed (case kept).
  // ReaderError invalidURL.
  static Result<Url, ReaderError> normalizedURL(std::string_view text);

  // GET `url` with our two headers (libsoup adds Host, Connection and Accept-Encoding). Runs on
  // the main loop without blocking it. Errors: ReaderError invalidFeed (not an http or https
  // address: nothing is sent), http (a status outside 200...299, tested before the size),
  // responseTooLarge (reading stops at the first byte over the cap); or the transfer's own
  // error unchanged (domain the GError quark's name), a time-out of either limit being
  // g-io-error-quark / G_IO_ERROR_TIMED_OUT.
  // A cancelled `cancel` ends the transfer with GIO's own cancellation error.
  static Task<Result<Downloaded, Error>> download(Url url, DownloadLimits limits = {},
                                                  std::optional<CancellationToken> cancel = {});

  // Downloads the subscription's address and parses the body for it on a worker thread (links
  // resolve against the stored address, not the final one). Every error of download and of the
  // parser passes through; ReaderErrors converted to Error.
  static Task<Result<ParsedFeed, Error>> fetch(Feed feed);
  static Task<Result<ParsedFeed, Error>> fetch(Feed feed, DownloadLimits limits);
  // fetch() in the form the library store takes it.
  static FeedFetch feedFetch() {
    return [](Feed feed) { return fetch(std::move(feed)); };
  }
};

}  // namespace vennic
