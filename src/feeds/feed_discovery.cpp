#include "feeds/feed_discovery.h"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "feeds/feed_parser.h"
#include "platform/utf8.h"
#include "platform/uuid.h"

namespace vennic {
namespace {

// The page-scanning expressions, compiled once (a compiled pattern is shared between threads;
// each scan makes its own matchers). They are the usual ones for finding feed links, written so
// that ICU never needs a backtracking stack that grows with a tag: the repetitions whose
// alternatives cannot overlap are possessive, and an attribute name is only tried where a name
// begins. A 100,000-character tag therefore neither overflows the matcher nor hides the links
// after it.
struct Patterns {
  std::unique_ptr<icu::RegexPattern> commentsAndScripts;
  std::unique_ptr<icu::RegexPattern> tags;
  std::unique_ptr<icu::RegexPattern> attribute;

  static std::unique_ptr<icu::RegexPattern> compile(const char16_t* pattern, uint32_t flags) {
    UParseError parseError;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString(pattern), flags, parseError, status));
    if (U_FAILURE(status)) return nullptr;
    return compiled;
  }

  Patterns() {
    // "." stops at a line break here: only comments and scripts on one line go.
    commentsAndScripts = compile(uR"re(<!--.*?-->|<script\b[^>]*>.*?</script\s*>)re",
                                 UREGEX_CASE_INSENSITIVE);
    tags = compile(uR"re(<(?:link|base)\b(?:[^>"']|"[^"]*"|'[^']*')*+>)re",
                   UREGEX_CASE_INSENSITIVE | UREGEX_DOTALL);
    attribute = compile(uR"re((?<![\w:-])([\w:-]++)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re",
                        UREGEX_CASE_INSENSITIVE | UREGEX_DOTALL);
  }

  static const Patterns& shared() {
    static const Patterns patterns;
    return patterns;
  }
};

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string asciiLower(std::string text) {
  for (auto& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to, bool ignoreCase) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    bool match = at + from.size() <= text.size();
    for (std::size_t i = 0; match && i < from.size(); ++i) {
      char c = text[at + i];
      if (ignoreCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      match = c == from[i];
    }
    if (match) {
      out += to;
      at += from.size();
    } else {
      out += text[at++];
    }
  }
  text = std::move(out);
}

// The attributes of one tag, names lower-cased; a later one of a name replaces an earlier one.
std::map<std::string, std::string> attributes(const icu::UnicodeString& tag) {
  std::map<std::string, std::string> result;
  const auto* pattern = Patterns::shared().attribute.get();
  if (!pattern) return result;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(tag, status));
  if (U_FAILURE(status)) return result;
  while (matcher->find(status) && U_SUCCESS(status)) {
    const std::string name = asciiLower(toUtf8(matcher->group(1, status)));
    std::optional<std::string> value;
    for (int group = 2; group <= 4 && !value; ++group) {
      if (matcher->start(group, status) >= 0) value = toUtf8(matcher->group(group, status));
    }
    if (name.empty() || !value) continue;
    // Only these three references are decoded, "&amp;" in any case first.
    replaceAll(*value, "&amp;", "&", true);
    replaceAll(*value, "&quot;", "\"", false);
    replaceAll(*value, "&#39;", "'", false);
    result[name] = std::move(*value);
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

bool hasAlternateToken(const std::string& rel) {
  std::size_t at = 0;
  while (at < rel.size()) {
    while (at < rel.size() && std::isspace(static_cast<unsigned char>(rel[at]))) ++at;
    std::size_t end = at;
    while (end < rel.size() && !std::isspace(static_cast<unsigned char>(rel[end]))) ++end;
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
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

Error cancelledError(const CancellationToken& cancel) {
  GError* error = nullptr;
  if (!g_cancellable_set_error_if_cancelled(cancel.cancellable(), &error) || !error) {
    error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled");
  }
  Error result{g_quark_to_string(error->domain), error->code, error->message};
  g_error_free(error);
  return result;
}

bool isCancellation(const Error& error) {
  return error.domain == g_quark_to_string(G_IO_ERROR) && error.code == G_IO_ERROR_CANCELLED;
}

// A throwaway subscription for testing whether a body is a feed: titled with the host.
Feed probeFeed(const Url& url) {
  return Feed{Uuid::random(), url, url.host(), TranslationPolicy::automatic};
}

Task<Result<ParsedFeed, ReaderError>> parseOffMain(const Url& url, const std::string& body) {
  const Feed feed = probeFeed(url);
  co_return co_await onWorker([&feed, &body] { return FeedParser(feed).parse(body); });
}

}  // namespace

std::vector<DiscoveredFeed> FeedDiscovery::links(std::string_view html, const Url& baseURL) {
  std::vector<DiscoveredFeed> found;
  const Patterns& patterns = Patterns::shared();
  if (!patterns.tags) return found;

  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString page = icu::UnicodeString::fromUTF8(icu::StringPiece(html.data(), static_cast<int32_t>(html.size())));
  if (patterns.commentsAndScripts) {
    std::unique_ptr<icu::RegexMatcher> strip(patterns.commentsAndScripts->matcher(page, status));
    if (U_SUCCESS(status)) {
      icu::UnicodeString stripped = strip->replaceAll(icu::UnicodeString(), status);
      if (U_SUCCESS(status)) page = stripped;
    }
    status = U_ZERO_ERROR;
  }

  std::vector<icu::UnicodeString> tags;
  std::unique_ptr<icu::RegexMatcher> matcher(patterns.tags->matcher(page, status));
  if (U_FAILURE(status)) return found;
  while (matcher->find(status) && U_SUCCESS(status)) tags.push_back(matcher->group(status));
  if (tags.empty()) return found;

  // The first base tag decides, wherever it stands; it applies to every link of the page.
  Url base = baseURL;
  for (const auto& tag : tags) {
    icu::UnicodeString lower(tag);
    lower.toLower(icu::Locale::getRoot());
    if (!lower.startsWith(u"<base")) continue;
    const auto attrs = attributes(tag);
    if (const auto href = attrs.find("href"); href != attrs.end()) {
      if (auto resolved = baseURL.resolve(href->second); resolved && resolved->isHttp()) {
        base = *resolved;
      }
    }
    break;
  }

  std::set<std::string> seen;
  for (const auto& tag : tags) {
    icu::UnicodeString lower(tag);
    lower.toLower(icu::Locale::getRoot());
    if (!lower.startsWith(u"<link")) continue;
    const auto attrs = attributes(tag);
    if (!hasAlternateToken(asciiLower(attributeOr(attrs, "rel")))) continue;
    std::string type = asciiLower(attributeOr(attrs, "type"));
    if (const auto semicolon = type.find(';'); semicolon != std::string::npos) {
      type.resize(semicolon);
    }
    type = trimSpacesAndTabs(type);
    if (!isFeedType(type)) continue;
    const auto href = attrs.find("href");
    if (href == attrs.end()) continue;
    auto url = base.resolve(href->second);
    if (!url || !url->isHttp() || url->host().empty()) continue;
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
  const Url final = first->finalURL;
  const std::string body = std::move(first->body);

  auto parsed = co_await parseOffMain(final, body);
  if (parsed) co_return std::vector<DiscoveredFeed>{DiscoveredFeed{final, parsed->title}};
  // A feed without articles is reported as such: no page scan, no probes.
  if (parsed.error() == ReaderError::emptyFeed()) co_return ReaderError::emptyFeed().toError();

  auto pageLinks = co_await onWorker([&body, &final] { return links(pageText(body), final); });
  if (!pageLinks.empty()) co_return pageLinks;

  std::set<std::string> visited = {url.text(), final.text()};
  for (const char* path : kProbePaths) {
    if (cancel.isCancelled()) co_return cancelledError(cancel);
    // At the root of the site: scheme, host and port kept, path replaced, query dropped.
    auto candidate = final.resolve("/" + std::string(path));
    if (!candidate) continue;
    if (!visited.insert(candidate->text()).second) continue;
    auto probe = co_await load(*candidate, cancel);
    if (!probe) {
      if (isCancellation(probe.error())) co_return std::move(probe).error();
      continue;
    }
    const Url probeFinal = probe->finalURL;
    const std::string probeBody = std::move(probe->body);
    auto probed = co_await parseOffMain(probeFinal, probeBody);
    if (probed) co_return std::vector<DiscoveredFeed>{DiscoveredFeed{probeFinal, probed->title}};
  }
  co_return ReaderError::feedNotFound().toError();
}

}  // namespace vennic
