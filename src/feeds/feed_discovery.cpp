/*
 * Turns one address into a list of feeds in up to three stages, each tried only when the one
 * before found nothing. discover() loads the address and parses the body as a feed, then gives
 * that same body to links() to read the alternate links from its markup, then loads the probe
 * paths until one body parses. The final address of the first load is the base for links and
 * probes alike, so a redirect moves both to the new site.
 */
#include "feeds/feed_discovery.h"

#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "feeds/feed_parser.h"
#include "feeds/page_scan.h"
#include "platform/ascii.h"
#include "platform/cancellation_error.h"
#include "platform/utf8.h"
#include "platform/uuid.h"

namespace vennic {
namespace {

// Works in one pass into a new string, so replaced text is not looked at again: "&amp;amp;"
// becomes "&amp;". `from` must not be empty, as an empty match would never move `at` forward.
void replaceAll(std::string& text, std::string_view from, std::string_view to, bool ignoreCase) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const bool match = ignoreCase ? asciiMatchesLower(text, at, from) : text.compare(at, from.size(), from) == 0;
    if (match) {
      out += to;
      at += from.size();
    } else {
      out += text[at++];
    }
  }
  text = std::move(out);
}

// The attributes of one tag with the three references that pages use in them decoded: "&amp;"
// in any case first, then "&quot;" and "&#39;".
std::map<std::string, std::string> attributes(std::string_view tag) {
  auto result = PageScan::attributes(tag);
  for (auto& [name, value] : result) {
    replaceAll(value, "&amp;", "&", true);
    replaceAll(value, "&quot;", "\"", false);
    replaceAll(value, "&#39;", "'", false);
  }
  return result;
}

std::string attributeOr(const std::map<std::string, std::string>& attributes, const char* name) {
  const auto found = attributes.find(name);
  return found == attributes.end() ? std::string() : found->second;
}

bool isFeedType(const std::string& type) {
  return type == "application/rss+xml" || type == "application/atom+xml" ||
         type == "application/rdf+xml";
}

// Compares whole tokens split by white space: "alternate stylesheet" counts, "alternates" does
// not. The text must be lower-cased already, as links() does.
bool hasAlternateToken(const std::string& rel) {
  std::size_t at = 0;
  while (at < rel.size()) {
    while (at < rel.size() && isAsciiSpace(rel[at])) ++at;
    std::size_t end = at;
    while (end < rel.size() && !isAsciiSpace(rel[end])) ++end;
    if (rel.compare(at, end - at, "alternate") == 0) return true;
    at = end;
  }
  return false;
}

std::string trimSpacesAndTabs(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  const auto end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// A page's text: UTF-8 when it is valid, else each byte as ISO Latin 1.
std::string pageText(std::string_view body) {
  if (Utf8::isValid(body)) return std::string(body);
  std::string out;
  out.reserve(body.size() * 2);
  for (unsigned char c : body) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Two bytes carry the eight bits: 0xE9 splits into 3 and 0x29, giving 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A throwaway subscription for testing whether a body is a feed: titled with the host.
Feed probeFeed(const Url& url) {
  // FeedParser falls back to this title when a document has none, so an untitled feed is offered
  // under its host. The random id reaches only the parsed articles, which discovery drops.
  return Feed{Uuid::random(), url, url.host(), TranslationPolicy::automatic};
}

Task<Result<ParsedFeed, ReaderError>> parseOffMain(const Url& url, const Downloaded& loaded) {
  const Feed feed = probeFeed(url);
  // Both captures are references: `feed` lives in this coroutine's frame and `loaded` with the
  // caller, which must keep it until the task ends. A new parser is made each time because one
  // refuses a second parse.
  co_return co_await onWorker([&feed, &loaded] { return FeedParser(feed).parse(loaded.body, loaded.charset); });
}

}  // namespace

std::vector<DiscoveredFeed> FeedDiscovery::links(std::string_view html, const Url& baseURL,
                                                 const CancellationToken* cancel) {
  std::vector<DiscoveredFeed> found;
  const std::string page = PageScan::withoutCommentsAndScripts(html, cancel);
  const std::vector<std::string_view> tags = PageScan::linkAndBaseTags(page, cancel);
  if (tags.empty() || (cancel && cancel->isCancelled())) return found;

  // The first base tag decides, wherever it stands; it applies to every link of the page.
  Url base = baseURL;
  for (const auto tag : tags) {
    if (!asciiMatchesLower(tag, 0, "<base")) continue;
    const auto attrs = attributes(tag);
    if (const auto href = attrs.find("href"); href != attrs.end()) {
      if (auto resolved = baseURL.resolve(href->second); resolved && resolved->isHttp()) {
        base = *resolved;
      }
    }
    // Leaves after the first base tag even when its href is missing or not http; `baseURL` then
    // stays in force.
    break;
  }

  std::set<std::string> seen;
  for (const auto tag : tags) {
    if (!asciiMatchesLower(tag, 0, "<link")) continue;
    const auto attrs = attributes(tag);
    if (!hasAlternateToken(asciiLowercased(attributeOr(attrs, "rel")))) continue;
    std::string type = asciiLowercased(attributeOr(attrs, "type"));
    // Cuts parameters off, since isFeedType compares whole strings: "application/atom+xml;
    // charset=utf-8" would not match.
    if (const auto semicolon = type.find(';'); semicolon != std::string::npos) {
      type.resize(semicolon);
    }
    type = trimSpacesAndTabs(type);
    if (!isFeedType(type)) continue;
    const auto href = attrs.find("href");
    if (href == attrs.end()) continue;
    auto url = base.resolve(href->second);
    if (!url || !url->isHttp() || url->host().empty()) continue;
    // Comes after the other tests, so a link refused for its type does not use up the address for
    // a later one that fits. The key is the resolved address: a relative and an absolute href to
    // one place count once.
    if (!seen.insert(url->text()).second) continue;
    std::string title = attributeOr(attrs, "title");
    if (title.empty()) title = type.find("atom") != std::string::npos ? "Atom" : "RSS";
    found.push_back(DiscoveredFeed{*url, Utf8::makeValid(title)});
  }
  return found;
}

Task<Result<std::vector<DiscoveredFeed>, Error>> FeedDiscovery::discover(Url url,
                                                                         CancellationToken cancel,
                                                                         FeedLoad load) {
  if (!load) {
    load = [](Url address, CancellationToken token) {
      return FeedClient::download(std::move(address), DownloadLimits{}, std::move(token));
    };
  }

  auto first = co_await load(url, cancel);
  if (!first) co_return std::move(first).error();
  const Downloaded page = std::move(first).value();
  const Url& final = page.finalURL;

  auto parsed = co_await parseOffMain(final, page);
  if (parsed) co_return std::vector<DiscoveredFeed>{DiscoveredFeed{final, parsed->title}};
  // A feed without articles is reported as such: no page scan, no probes.
  if (parsed.error() == ReaderError::emptyFeed()) co_return ReaderError::emptyFeed().toError();

  // The scan heeds the token as it goes: a page of megabytes is no reason to wait.
  auto scan = [&page, &final, &cancel] { return links(pageText(page.body), final, &cancel); };
  auto pageLinks = co_await onWorker(std::move(scan));
  // Must precede the test for links: a cancelled scan can return an empty list, which would
  // otherwise pass for a page without links.
  if (cancel.isCancelled()) co_return cancellationError();
  if (!pageLinks.empty()) co_return pageLinks;

  // Addresses already loaded: a typed "/feed" that turned out to be a page is not fetched again as
  // a probe.
  std::set<std::string> visited = {url.text(), final.text()};
  for (const char* path : kProbePaths) {
    if (cancel.isCancelled()) co_return cancellationError();
    // At the root of the site: scheme, host and port kept, path replaced, query dropped.
    auto candidate = final.resolve("/" + std::string(path));
    if (!candidate) continue;
    if (!visited.insert(candidate->text()).second) continue;
    auto probe = co_await load(*candidate, cancel);
    if (!probe) {
      if (isCancellation(probe.error())) co_return std::move(probe).error();
      continue;
    }
    const Downloaded probed = std::move(probe).value();
    auto parsedProbe = co_await parseOffMain(probed.finalURL, probed);
    // Any parse failure moves on to the next path, even an empty feed, which at the typed address
    // ends the search.
    if (parsedProbe) {
      co_return std::vector<DiscoveredFeed>{DiscoveredFeed{probed.finalURL, parsedProbe->title}};
    }
  }
  co_return ReaderError::feedNotFound().toError();
}

}  // namespace vennic
