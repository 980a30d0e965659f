// The sync keys: what identifies a subscription and an article on every machine.
#include <charconv>

#include "library/digest.h"
#include "library/library_sync_state.h"
#include "platform/ascii.h"

namespace vennic {

namespace {

// Seconds since 1970 as the shortest text that reads back as the same double, always with a
// fractional digit: 0.0, 1700000000.0, 1700000000.25.
void appendUnixSeconds(std::string& out, double seconds) {
  // Fixed notation can run long: the largest double has 309 digits before the point, and tiny ones
  // need over 300 zeros after it. 400 characters hold either.
  char buffer[400];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
  if (error != std::errc()) {
    out += "0.0";
    return;
  }
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  out += text;
  // The shortest form of a whole number has no point, so 1700000000 becomes 1700000000.0, while
  // 1700000000.25 stays as it is.
  if (text.find('.') == std::string_view::npos) out += ".0";
}

}  // namespace

std::string LibrarySyncState::feedKey(const Url& url) {
  const Url::Parts parts = url.parts();
  const std::string_view text = url.text();
  const std::size_t end =
      parts.fragment ? static_cast<std::size_t>(parts.fragment->data() - text.data()) - 1 : text.size();
  std::string address(text.substr(0, end));
  if (!parts.host.empty()) {
    const auto hostStart = static_cast<std::size_t>(parts.host.data() - text.data());
    // Only the host is folded, since letter case can matter in a path.
    for (std::size_t i = hostStart; i < hostStart + parts.host.size(); ++i) address[i] = asciiLower(address[i]);
  }
  return digest(Url::withoutOuterSlashes(address));
}

std::string LibrarySyncState::articleIdentity(const Article& article) {
  if (article.keyIdentity) return *article.keyIdentity;
  if (article.url) return article.url->text();
  std::string text = article.title;
  text += '|';
  // An article without a date counts as 0.0, so an undated "News" gives "News|0.0".
  appendUnixSeconds(text, article.date ? article.date->unix() : 0.0);
  return text;
}

std::string LibrarySyncState::articleKey(const Article& article, const Feed& feed) {
  return articleKey(article, feedKey(feed.url));
}

std::string LibrarySyncState::articleKey(const Article& article, std::string_view feedKey) {
  std::string text(feedKey);
  text += '|';
  text += articleIdentity(article);
  return digest(text);
}

}  // namespace vennic
