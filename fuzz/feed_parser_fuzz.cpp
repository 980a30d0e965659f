// Feeds are the most hostile input the program takes: every byte string must give a parsed feed
// or a ReaderError (and a page scan its links), never a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "feeds/feed_date.h"
#include "feeds/feed_discovery.h"
#include "feeds/feed_parser.h"
#include "platform/utf8.h"

namespace {

const vennic::Feed& fuzzFeed() {
  static const vennic::Feed feed{*vennic::Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
                                 *vennic::Url::parse("https://example.com/blog/feed.xml"),
                                 "Fuzz", vennic::TranslationPolicy::automatic};
  return feed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto parsed = vennic::FeedParser(fuzzFeed()).parse(input);
  if (parsed.ok()) {
    // Whatever was parsed must be whole: an article for the subscription, valid text.
    for (const auto& article : parsed->articles) {
      if (article.id.size() != 64 || article.feedID != fuzzFeed().id) __builtin_trap();
    }
  }
  if (size < 300) (void)vennic::FeedDate::parse(input);
  // The page scan of discovery meets the same bytes when a page is not a feed.
  (void)vennic::FeedDiscovery::links(vennic::Utf8::makeValid(input), fuzzFeed().url);
  return 0;
}
