#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "feeds/discovered_feed.h"
#include "feeds/feed_client.h"
#include "platform/async.h"
#include "platform/error.h"
#include "platform/result.h"
#include "platform/url.h"

namespace vennic {

// Fetches one address for discovery: its body and final address, or the load's error. The
// token is the discovery's own, for the load to pass on to its transfer.
using FeedLoad = std::function<Task<Result<Downloaded, Error>>(Url url, CancellationToken cancel)>;

// Finds the feeds behind a typed address: the address itself as a feed, else the page's
// alternate links, else a feed at one of the site's common paths. Finds addresses only: stores
// nothing and does not check the links a page names.
class FeedDiscovery {
 public:
  FeedDiscovery() = delete;

  // The probe paths, tried in this order at the root of the site.
  static constexpr const char* kProbePaths[] = {"feed", "rss.xml", "atom.xml", "feed.xml"};

  // At most five loads, one after another (the address, then the probes). The candidates are
  // never empty. Errors: the first load's own, unchanged; ReaderError emptyFeed (the address is
  // a feed without items: nothing else is tried); GIO's cancellation error when `cancel` is
  // cancelled before a probe, during the page scan, or a probe's load was cancelled;
  // ReaderError feedNotFound.
  // Parsing and the page scan run on worker threads.
  static Task<Result<std::vector<DiscoveredFeed>, Error>> discover(Url url,
                                                                   CancellationToken cancel = {},
                                                                   FeedLoad load = {});

  // The page's alternate links to RSS, Atom or RDF feeds, in page order, each address once
  // (the first link to it wins), resolved against the page's first base tag when that is http
  // or https, else against `baseURL`. Linear in the page (see PageScan); a cancelled `cancel`
  // ends the scan early with a result to drop.
  static std::vector<DiscoveredFeed> links(std::string_view html, const Url& baseURL,
                                           const CancellationToken* cancel = nullptr);
};

}  // namespace vennic
