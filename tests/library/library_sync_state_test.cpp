#include <gtest/gtest.h>

#include "library/digest.h"
#include "library/library_json.h"
#include "library/library_sync_state.h"
#include "library/synced_article.h"
#include "platform/json_reader.h"
#include "platform/utf8.h"

#include <algorithm>
#include <random>

namespace vennic {
namespace {

constexpr const char* kFeedKey = "7a775db75c1d6d17181c9905dcb7bfdc05c44d0d733030eeddf0a24278180e6c";
constexpr const char* kArticleKey = "ff8c15d2a6e8912463996f246ea8ed1535a1eabbc0ce65d104100b74704c634d";
const std::string kWriter = "1B4E28BA-2FA1-4D3B-A3F5-EF19B5A7633B";

Url url(std::string_view text) { return *Url::parse(text); }

Feed feed(std::string_view address = "https://example.com/feed.xml", std::string title = "Example") {
  return Feed{*Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), url(address), std::move(title),
              TranslationPolicy::automatic};
}

Article article(const Feed& owner, std::string id = "a1",
                std::optional<std::string_view> link = "https://example.com/p/1") {
  // 2023-11-14 22:13:20 UTC: 1700000000 seconds since 1970.
  return Article{std::move(id),     owner.id,
                 "Hi",              link ? std::optional<Url>(url(*link)) : std::nullopt,
                 Date{721692800},   SharedText("<p>a/b</p>")};
}

LibrarySyncState stateWithWriter() {
  LibrarySyncState state = LibrarySyncState::fresh();
  state.writer = kWriter;
  return state;
}

std::string value(const LibrarySyncState::Values& values, const std::string& key) {
  auto it = values.find(key);
  return it == values.end() ? std::string("<none>") : it->second.str();
}

// What a sorting writer makes of the article as other machines see it: under its key, without
// local ids or flags.
std::string sortedValue(Article article, const std::string& key) {
  article.id = key;
  article.feedID = *Uuid::parse(LibrarySyncState::kZeroUuid);
  article.isRead = article.isStarred = article.isReadLater = false;
  return R"({"article":)" + LibraryJson::encode(article, JsonWriter::Style::compact, true) + R"(,"feedKey":")" +
         kFeedKey + R"("})";
}

TEST(LibrarySyncKeys, aKeyIdentityStandsForTheAddressInTheKeyTheFileAndTheSyncValue) {
  const Feed owner = feed();
  Article plain = article(owner);
  Article apart = plain;
  apart.keyIdentity = "https://example.com/p/1|episode-2";
  EXPECT_EQ(LibrarySyncState::articleKey(plain, owner), kArticleKey);  // others keep theirs
  EXPECT_EQ(LibrarySyncState::articleKey(apart, owner),
            digest(std::string(kFeedKey) + "|https://example.com/p/1|episode-2"));
  LibrarySnapshot file;
  file.feeds = {owner};
  file.articles = {apart};
  EXPECT_EQ(LibraryJson::decodeSnapshot(LibraryJson::encode(file)).value().articles, file.articles);
  EXPECT_EQ(LibraryJson::encode(plain).find("keyIdentity"), std::string::npos);

  // The value other machines rebuild the article from carries it, in sorted place.
  const std::string key = LibrarySyncState::articleKey(apart, owner);
  const auto values = LibrarySyncState::projection({owner}, {apart});
  EXPECT_EQ(sortedValue(apart, key), value(values, "article:" + key));
  EXPECT_NE(value(values, "article:" + key).find(R"("keyIdentity":"https:\/\/example.com\/p\/1|episode-2")"),
            std::string::npos);
}

TEST(LibrarySyncKeys, FeedKeyIgnoresHostCaseFragmentAndEdgeSlashes) {
  struct Case {
    const char* address;
    const char* digestOf;  // the text whose digest the key must be
    const char* key;
  };
  const Case cases[] = {
      {"https://example.com/feed", "https://example.com/feed",
       "92236c4e4c1108e7c39ad52278919a1a54d079a9b76133b0ede5c7a2467e4a26"},
      {"https://Example.COM/feed#top", "https://example.com/feed",
       "92236c4e4c1108e7c39ad52278919a1a54d079a9b76133b0ede5c7a2467e4a26"},
      {"https://example.com/feed///", "https://example.com/feed",
       "92236c4e4c1108e7c39ad52278919a1a54d079a9b76133b0ede5c7a2467e4a26"},
      // Only the host is folded: scheme, path, user, port and query stay as typed.
      {"HTTPS://example.com/Feed", "HTTPS://example.com/Feed",
       "a862e97749ee47eb903723c3bd9c5cc0fee3c28e8c72107e48af0f83c1634ad0"},
      {"https://User@EXAMPLE.com:8080/a?Q=1#x", "https://User@example.com:8080/a?Q=1",
       "0f12783181281df3726923d06290b8e3dcbf85022c39acfdca9bda4656850483"},
      {"https://[FE80::A]:8080/Feed/", "https://[fe80::a]:8080/Feed",
       "b17e5379480f7821d451130b1587fb37ba231ba3749c5710fff135dc4425793e"},
      {"https://U:P@Host.EXAMPLE/x?y=/#/", "https://U:P@host.example/x?y=",
       "2e8ae95dfeea02950352385d3a7c0168b7df01e18956d579269fee0209b2b15d"},
      {"HTTP://EXAMPLE.com?Q", "HTTP://example.com?Q",
       "733ffa0d658d01de12ae7d8cded521c56cbcf0b6db276d3c0de0ccdbf4661268"},
      // Without an authority nothing is folded.
      {"mailto:Someone@EXAMPLE.com", "mailto:Someone@EXAMPLE.com",
       "588a83cc57eb62cda4d9bfb8a87922b2c9c2e065b8be3b317f4f906ac9cf243d"},
      {"feed:https://EXAMPLE.com/", "feed:https://EXAMPLE.com",
       "51d991c52a55aa09dae9811e4d76c9218d1b5034adbcb2ac174730be6e15756d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LibrarySyncState::feedKey(url(c.address)), c.key) << c.address << " as " << c.digestOf;
    EXPECT_EQ(digest(c.digestOf), c.key) << c.digestOf;
  }
}

TEST(LibrarySyncKeys, ArticleKeyIdentity) {
  const Feed owner = feed();
  Article linked = article(owner);
  linked.title = "changes nothing";
  EXPECT_EQ(LibrarySyncState::articleKey(linked, owner), kArticleKey);

  struct Case {
    std::optional<double> unixDate;
    const char* identity;
    const char* key;
  };
  const Case cases[] = {
      {std::nullopt, "T|0.0", "274e6721f139e60a64d26d10465554860cecffcdc4519cfabf7291e580f898c9"},
      {1700000000.0, "T|1700000000.0", "c3e98bc9ca28f7a809dd63eac76c087c2d370a39f3790e66b73f9ce46a1f7990"},
      {1700000000.25, "T|1700000000.25", "4bc3d9913e6e775443cbf9c0a1d248495485674c1b130bd74ae9dbc899c5497c"},
  };
  for (const Case& c : cases) {
    Article unlinked = article(owner, "a2", std::nullopt);
    unlinked.title = "T";
    unlinked.date = c.unixDate ? std::optional<Date>(Date::fromUnix(*c.unixDate)) : std::nullopt;
    EXPECT_EQ(LibrarySyncState::articleIdentity(unlinked), c.identity);
    EXPECT_EQ(LibrarySyncState::articleKey(unlinked, owner), c.key) << c.identity;
  }
}

TEST(LibrarySyncProjection, GoldenBytes) {
  const Feed owner = feed();
  Article first = article(owner);
  first.isRead = true;
  Article undated = article(owner, "a2", "https://example.com/p/2");
  undated.date.reset();
  undated.title = "Tab\t\"q\" \u2028";
  undated.isReadLater = true;

  const auto values = LibrarySyncState::projection({owner}, {first, undated});
  EXPECT_EQ(values.size(), 9u);
  EXPECT_EQ(value(values, std::string("feed:") + kFeedKey),
            R"({"id":"00000000-0000-0000-0000-000000000000","policy":"automatic","title":"Example",)"
            R"("url":"https:\/\/example.com\/feed.xml"})");
  EXPECT_EQ(value(values, std::string("article:") + kArticleKey),
            R"({"article":{"date":721692800,"feedID":"00000000-0000-0000-0000-000000000000",)"
            R"("html":"<p>a\/b<\/p>","id":")" +
                std::string(kArticleKey) +
                R"(","isRead":false,"isReadLater":false,"isStarred":false,"title":"Hi",)"
                R"("url":"https:\/\/example.com\/p\/1"},"feedKey":")" +
                kFeedKey + R"("})");
  EXPECT_EQ(value(values, std::string("read:") + kArticleKey), "true");
  EXPECT_EQ(value(values, std::string("star:") + kArticleKey), "false");
  EXPECT_EQ(sortedValue(first, kArticleKey), value(values, std::string("article:") + kArticleKey));

  const std::string undatedKey = LibrarySyncState::articleKey(undated, owner);
  const std::string undatedValue = value(values, "article:" + undatedKey);
  EXPECT_EQ(undatedValue.find("\"date\""), std::string::npos);
  EXPECT_NE(undatedValue.find(R"("title":"Tab\t\"q\" )" "\u2028" R"(")"), std::string::npos)
      << undatedValue;
  EXPECT_EQ(value(values, "later:" + undatedKey), "true");
}

TEST(LibrarySyncProjection, DuplicatesAndOrphans) {
  const Feed owner = feed("https://example.com/feed.xml", "First");
  Feed sameKey = feed("https://EXAMPLE.com/feed.xml#x/", "Second");  // same feed key, same id
  Feed other = feed("https://other.example/feed", "Other");
  other.id = Uuid::random();

  Article older = article(owner, "a1");
  Article newer = article(owner, "a9");  // same link: same key; the later one gives the values
  newer.title = "Newer";
  newer.isStarred = true;
  Article orphan = article(owner, "a3", "https://example.com/orphan");
  orphan.feedID = Uuid::random();

  const auto values = LibrarySyncState::projection({owner, sameKey, other}, {older, newer, orphan});
  EXPECT_EQ(values.size(), 2u + 4u);
  EXPECT_NE(value(values, std::string("feed:") + kFeedKey).find("\"Second\""), std::string::npos);
  // The article's subscription is the first with its id, so its key uses the first's address.
  EXPECT_NE(value(values, std::string("article:") + kArticleKey).find("\"Newer\""), std::string::npos);
  EXPECT_EQ(value(values, std::string("star:") + kArticleKey), "true");
}

TEST(LibrarySyncCapture, FirstStampsThenOwnStamps) {
  const Feed owner = feed();
  Article item = article(owner);
  item.isReadLater = true;
  LibrarySyncState state = stateWithWriter();

  EXPECT_TRUE(state.capture({owner}, {item}, Date{1000}));
  ASSERT_EQ(state.document.entries.size(), 5u);
  for (const auto& [key, entry] : state.document.entries) {
    EXPECT_EQ(entry.writer, "baseline") << key;
    const double expected = key.starts_with("later:") ? -978307199 : -978307200;
    EXPECT_EQ(entry.time.sinceReferenceDate, expected) << key;
  }
  EXPECT_FALSE(state.capture({owner}, {item}, Date{1001}));

  item.isRead = true;
  EXPECT_TRUE(state.capture({owner}, {item}, Date{2000}));
  const LibrarySyncEntry& read = state.document.entries.at(std::string("read:") + kArticleKey);
  EXPECT_EQ(read, (LibrarySyncEntry{SharedText("true"), Date{2000}, kWriter}));
  EXPECT_EQ(state.document.entries.at(std::string("star:") + kArticleKey).writer, "baseline");

  // Another machine's clock ran ahead: the next stamp still comes after its stamp.
  state.document.entries.findMutable(std::string("read:") + kArticleKey)->time = Date{5000};
  item.isRead = false;
  EXPECT_TRUE(state.capture({owner}, {item}, Date{3000}));
  EXPECT_DOUBLE_EQ(state.document.entries.at(std::string("read:") + kArticleKey).time.sinceReferenceDate,
                   5000.001);

  // New html re-stamps the article, not its flags.
  item.html = SharedText("<p>changed</p>");
  const auto before = state.document.entries;
  EXPECT_TRUE(state.capture({owner}, {item}, Date{4000}));
  for (const auto& [key, entry] : state.document.entries) {
    EXPECT_EQ(entry == before.at(key), !key.starts_with("article:")) << key;
  }
}

TEST(LibrarySyncCapture, RemovalsBecomeDeletionEntries) {
  Feed owner = feed();
  Feed second = feed("https://other.example/feed");
  second.id = Uuid::random();
  const Article kept = article(second, "k1", "https://other.example/1");
  const Article gone = article(owner);
  LibrarySyncState state = stateWithWriter();
  ASSERT_TRUE(state.capture({owner, second}, {gone, kept}, Date{10}));
  ASSERT_EQ(state.document.entries.size(), 10u);

  // Deleting an article deletes its four keys.
  EXPECT_TRUE(state.capture({owner, second}, {kept}, Date{20}));
  int deletions = 0;
  for (const auto& [key, entry] : state.document.entries) {
    if (!entry.isDeletion()) continue;
    ++deletions;
    EXPECT_NE(key.find(kArticleKey), std::string::npos) << key;
    EXPECT_EQ(entry.writer, kWriter);
  }
  EXPECT_EQ(deletions, 4);
  EXPECT_EQ(state.baseline().size(), 6u);

  // Removing a subscription deletes its key and its articles' keys; an article left without a
  // subscription loses its keys too.
  EXPECT_TRUE(state.capture({owner}, {kept}, Date{30}));
  for (const auto& [key, entry] : state.document.entries) {
    EXPECT_EQ(entry.isDeletion(), key != std::string("feed:") + kFeedKey) << key;
  }
  EXPECT_EQ(state.baseline().size(), 1u);
}

TEST(LibrarySyncCapture, EqualBytesInOtherBuffersAreNoChange) {
  const Feed owner = feed();
  Article item = article(owner);
  LibrarySyncState state = stateWithWriter();
  ASSERT_TRUE(state.capture({owner}, {item}, Date{10}));

  // A refresh brings the same html as a new text; a file read gives a baseline of new buffers.
  item.html = SharedText(std::string(item.html.view()));
  EXPECT_FALSE(state.capture({owner}, {item}, Date{20}));

  JsonWriter writer;
  state.encodeJson(writer);
  const std::string json = writer.take();
  simdjson::dom::parser parser;
  auto root = JsonReader::parse(parser, json);
  ASSERT_TRUE(root) << root.error().message;
  auto decoded = LibrarySyncState::decodeJson(*root);
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(decoded->document, state.document);
  EXPECT_EQ(decoded->baseline(), state.baseline());
  EXPECT_EQ(decoded->writer, kWriter);
  EXPECT_FALSE(decoded->capture({owner}, {item}, Date{30}));
}

TEST(LibrarySyncCapture, HostileTextStillProjects) {
  const Feed owner = feed();
  Article item = article(owner);
  item.title = Utf8::makeValid("bad \xC3\x28 \xFF end");
  item.html = SharedText(Utf8::makeValid(std::string("\x01\x1F<b>\xE2\x80\xA8</b>\xED\xA0\x80") + '\0'));
  LibrarySyncState state = stateWithWriter();
  ASSERT_TRUE(state.capture({owner}, {item}, Date{10}));
  const std::string key = std::string("article:") + kArticleKey;
  ASSERT_TRUE(state.baseline().contains(key));

  simdjson::dom::parser parser;
  auto root = JsonReader::parse(parser, state.baseline().at(key).view());
  ASSERT_TRUE(root) << root.error().message;
  auto synced = SyncedArticle::decodeJson(*root, JsonPath("value"));
  ASSERT_TRUE(synced) << synced.error().message;
  EXPECT_EQ(synced->article.title, item.title);
  EXPECT_EQ(synced->article.html, item.html);
  EXPECT_EQ(synced->feedKey, kFeedKey);
}

TEST(LibrarySyncState, JsonRoundTripsAndFailsWhole) {
  LibrarySyncState state = stateWithWriter();
  state.directoryAccountID = "account/1";
  ASSERT_TRUE(state.capture({feed()}, {article(feed())}, Date{10}));
  ASSERT_TRUE(state.capture({}, {}, Date{20}));  // the subscription removed here
  ASSERT_EQ(state.removedFeeds.size(), 1u);

  // As the sync tools see it, and as the library file holds it: streamed, slashes as they are.
  JsonWriter writer;
  state.encodeJson(writer);
  const std::string whole = writer.take();
  JsonWriter plain(JsonWriter::Style::compact, false, JsonWriter::Base64Slashes::plain);
  std::string streamed;
  plain.streamTo([&](std::string_view chunk) { streamed += chunk; return true; }, 16);
  state.encodeJson(plain);
  plain.flush();

  simdjson::dom::parser parser;
  for (const std::string& json : {whole, streamed}) {
    auto root = JsonReader::parse(parser, json);
    ASSERT_TRUE(root);
    auto decoded = LibrarySyncState::decodeJson(*root);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->document, state.document);
    EXPECT_EQ(decoded->baseline(), state.baseline());
    EXPECT_EQ(decoded->directoryAccountID, "account/1");
    EXPECT_EQ(decoded->removedFeeds, state.removedFeeds);
  }

  const char* broken[] = {
      R"({"baseline":{},"document":{"version":1,"entries":{}}})",
      R"({"baseline":{"k":"***"},"document":{"version":1,"entries":{}},"writer":"W"})",
      R"({"baseline":{},"writer":"W"})",
      R"({"document":{"version":1,"entries":{}},"writer":"W"})",
      R"([])",
      R"({"baseline":{},"document":{"version":1,"entries":{}},"removedFeeds":{"k":"x"},"writer":"W"})",
  };
  for (const char* json : broken) {
    auto root = JsonReader::parse(parser, json);
    ASSERT_TRUE(root);
    EXPECT_FALSE(LibrarySyncState::decodeJson(*root)) << json;
  }
}

}  // namespace
}  // namespace vennic

namespace vennic {
namespace {

// Whatever sequence of edits comes (to articles and to subscriptions), the baseline is the
// projection and every entry holds its value (or is a deletion once its key left), however the
// capture got there.
TEST(LibrarySyncCapture, EveryEditSequenceEndsInTheProjection) {
  std::mt19937 random(11);
  std::vector<Feed> feeds = {feed("https://a.example/feed", "A"), feed("https://b.example/feed", "B")};
  feeds[1].id = Uuid::random();
  std::vector<Article> articles;
  for (int i = 0; i < 40; ++i) {
    articles.push_back(article(feeds[static_cast<std::size_t>(i % 2)], "a" + std::to_string(i),
                               "https://a.example/" + std::to_string(i)));
  }
  LibrarySyncState state = stateWithWriter();
  // Captured the whole way every time (its copy's capture of an empty library leaves the shared
  // cache describing the copy), for the stamps too must come out the same, whichever way the
  // capture went.
  LibrarySyncState reference = stateWithWriter();
  // `state` is told how the list came from the last one when only removals and flags changed it,
  // as the store tells it.
  std::uint64_t lastList = 0;
  std::optional<std::vector<std::size_t>> removedSince;
  auto told = [&] {
    LibrarySyncState::ListChanges changes{lastList + 1, removedSince ? lastList : 0,
                                          removedSince.value_or(std::vector<std::size_t>{})};
    lastList = changes.list;
    removedSince.reset();
    return changes;
  };
  auto captureBoth = [&](double now) {
    (void)state.capture(feeds, articles, Date{now}, told());
    LibrarySyncState scratch = reference;
    (void)scratch.capture({}, {}, Date{now});
    (void)reference.capture(feeds, articles, Date{now});
  };
  auto json = [](const LibrarySyncState& of) {
    JsonWriter writer(JsonWriter::Style::compact, true);
    of.encodeJson(writer);
    return writer.take();
  };
  double now = 100;
  // Mostly a link of its own; sometimes none (then title and date identify it, and the caller
  // gives a title of its own); now and then another article's, whose key it then shares.
  auto link = [&](const std::string& tag) -> std::optional<std::string> {
    const unsigned roll = random() % 60;
    if (roll == 0 && !articles.empty()) {
      const Article& other = articles[random() % articles.size()];
      if (other.url) return other.url->text();
    }
    if (roll < 9) return std::nullopt;
    return "https://a.example/" + tag;
  };
  auto captureAndCheck = [&](int step) {
    now += 1;
    captureBoth(now);
    const auto expected = LibrarySyncState::projection(feeds, articles);
    ASSERT_EQ(state.baseline(), expected) << "step " << step;
    ASSERT_TRUE(state.document == reference.document) << "step " << step;
    for (const auto& [key, entry] : state.document.entries) {
      auto it = expected.find(key);
      if (it == expected.end()) {
        ASSERT_TRUE(entry.isDeletion()) << "step " << step << " " << key;
      } else {
        ASSERT_EQ(entry.value, it->second) << "step " << step << " " << key;
      }
    }
    removedSince.emplace();
    ASSERT_FALSE(state.capture(feeds, articles, Date{now}, told()));
  };
  auto anyFeed = [&]() -> const Feed& { return feeds[random() % feeds.size()]; };
  for (int step = 0; step < 700; ++step) {
    const std::size_t pick = articles.empty() ? 0 : random() % articles.size();
    switch (random() % 17) {
      case 0: case 1: case 2:
        if (!articles.empty()) articles[pick].isRead = !articles[pick].isRead;
        removedSince.emplace();
        break;
      case 3:
        if (!articles.empty()) articles[pick].isStarred = !articles[pick].isStarred;
        removedSince.emplace();
        break;
      case 4:
        removedSince.emplace();
        if (!articles.empty()) {
          articles.erase(articles.begin() + static_cast<long>(pick));
          removedSince->push_back(pick);
        }
        break;
      case 5:
        feeds[random() % feeds.size()].title = "T" + std::to_string(step);
        break;
      case 6:
        if (!articles.empty()) articles[pick].html = SharedText("<p>" + std::to_string(step) + "</p>");
        break;
      case 7: {
        // A new article, sometimes sharing another's link, sometimes of no subscription.
        const auto address = link("n" + std::to_string(step));
        Article added = article(anyFeed(), "n" + std::to_string(step),
                                address ? std::optional<std::string_view>(*address) : std::nullopt);
        added.title = "n" + std::to_string(step);
        if (random() % 4 == 0) added.feedID = Uuid::random();
        articles.insert(articles.begin() + static_cast<long>(articles.empty() ? 0 : pick), added);
        break;
      }
      case 8: {
        // A copy captured, as the sync does ahead of its import: the same library, or one that
        // gives the same projection from other ids or another order. The cache then describes the
        // copy's lists, and this state's next capture must still come out right.
        if (random() % 3 == 0) {
          LibrarySyncState copy = state;
          std::vector<Article> lists = articles;
          if (!lists.empty() && random() % 2 == 0) lists[random() % lists.size()].id += "-renamed";
          if (lists.size() > 1 && random() % 2 == 0) std::rotate(lists.begin(), lists.begin() + 1, lists.end());
          (void)copy.capture(feeds, lists, Date{now});
        }
        break;
      }
      case 9: {
        // Content replaced in place: the key may change, or come to equal another article's.
        if (articles.empty()) break;
        Article& edited = articles[pick];
        switch (random() % 4) {
          case 0: edited.title = "e" + std::to_string(step); break;
          case 1: edited.date = Date{721692800.0 + static_cast<double>(random() % 3)}; break;
          case 2: edited.html = SharedText("<p>e" + std::to_string(step) + "</p>"); break;
          default: {
            const auto address = link("e" + std::to_string(step));
            edited.url = address ? std::optional<Url>(url(*address)) : std::nullopt;
          }
        }
        if (random() % 3 == 0) edited.isRead = !edited.isRead;  // read in the same save
        break;
      }
      case 10: {
        // A refresh: a few new articles in front, now and then one whose id is already taken (by
        // one of the batch or one already in the list).
        const int count = 1 + static_cast<int>(random() % 5);
        for (int k = 0; k < count; ++k) {
          const std::string tag = "r" + std::to_string(step) + "-" + std::to_string(k);
          const auto address = link(tag);
          Article added = article(anyFeed(), tag,
                                  address ? std::optional<std::string_view>(*address) : std::nullopt);
          added.title = tag;
          if (random() % 6 == 0) added.feedID = Uuid::random();
          added.isRead = random() % 2 == 0;
          const unsigned roll = random() % 60;
          if (roll == 0) added.id = "r" + std::to_string(step) + "-0";
          if (roll == 1 && !articles.empty()) added.id = articles[random() % articles.size()].id;
          articles.insert(articles.begin() + k, added);
        }
        // The oldest fall out in the same save, as a subscription's limit drops them.
        while (articles.size() > 40) articles.pop_back();
        break;
      }
      case 11: {
        // An article moved to another position, or to another subscription.
        if (articles.size() < 2) break;
        if (random() % 2 == 0) {
          articles[pick].feedID = anyFeed().id;
          break;
        }
        Article moved = articles[pick];
        articles.erase(articles.begin() + static_cast<long>(pick));
        articles.insert(articles.begin() + static_cast<long>(random() % articles.size()), moved);
        break;
      }
      case 12:
        // A removed article back again, as a refresh brings an item that was deleted.
        if (articles.size() > 3) {
          Article back = articles[pick];
          articles.erase(articles.begin() + static_cast<long>(pick));
          captureAndCheck(step);
          if (HasFatalFailure()) return;
          articles.insert(articles.begin(), back);
        }
        break;
      case 13: {
        // A key shared for one save: a new article, or one rewritten, with the link of another of
        // its subscription; then gone again.
        if (articles.size() < 2 || !articles[pick].url) break;
        const Article& holder = articles[pick];
        if (random() % 2 == 0) {
          Article taken = holder;
          taken.id = "c" + std::to_string(step);
          taken.title = "c" + std::to_string(step);
          taken.isStarred = !taken.isStarred;
          articles.insert(articles.begin(), taken);
          captureAndCheck(step);
          if (HasFatalFailure()) return;
          articles.erase(articles.begin());
          break;
        }
        const std::size_t other = (pick + 2) % articles.size();
        if (other == pick || articles[other].feedID != holder.feedID) break;
        const std::optional<Url> own = articles[other].url;
        articles[other].url = holder.url;
        captureAndCheck(step);
        if (HasFatalFailure()) return;
        articles[other].url = own;
        break;
      }
      case 14: {
        // A subscription added anywhere; now and then to an address that gives another's feed key,
        // or with the id that articles without a subscription carry.
        Feed added = feed("https://s" + std::to_string(step) + ".example/feed", "S" + std::to_string(step));
        added.id = Uuid::random();
        const unsigned roll = random() % 6;
        if (roll == 0) added.url = url(std::string(anyFeed().url.text()) + "/");
        for (const Article& orphan : articles) {
          if (roll == 1 && std::none_of(feeds.begin(), feeds.end(),
                                        [&](const Feed& f) { return f.id == orphan.feedID; })) {
            added.id = orphan.feedID;
            break;
          }
        }
        feeds.insert(feeds.begin() + static_cast<long>(random() % (feeds.size() + 1)), added);
        break;
      }
      case 15: {
        // A subscription removed, mostly with its articles, as the store does; sometimes they
        // stay behind without one.
        if (feeds.size() < 2) break;
        const std::size_t gone = random() % feeds.size();
        const Uuid id = feeds[gone].id;
        feeds.erase(feeds.begin() + static_cast<long>(gone));
        removedSince.emplace();
        if (random() % 4 != 0) {
          for (std::size_t i = 0; i < articles.size(); ++i) {
            if (articles[i].feedID == id) removedSince->push_back(i);
          }
          std::erase_if(articles, [&](const Article& a) { return a.feedID == id; });
        }
        break;
      }
      case 16:
        // A subscription's address changed (its articles' keys with it), or two swapped places.
        if (random() % 2 == 0) {
          feeds[random() % feeds.size()].url = url("https://m" + std::to_string(step) + ".example/feed");
        } else if (feeds.size() > 1) {
          std::swap(feeds[0], feeds[feeds.size() - 1]);
        }
        break;
    }
    captureAndCheck(step);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(json(state), json(reference));
}

// A refresh's edits one save at a time, each checked against a capture of the whole library.
TEST(LibrarySyncCapture, RefreshEditsAgreeWithTheWholeCapture) {
  const std::vector<Feed> feeds = {feed("https://a.example/feed", "A")};
  std::vector<Article> articles = {article(feeds[0], "a0", "https://a.example/0"),
                                   article(feeds[0], "a1", "https://a.example/1")};
  LibrarySyncState state = stateWithWriter();
  LibrarySyncState reference = stateWithWriter();
  double now = 100;
  auto check = [&](std::string_view what) {
    now += 1;
    (void)state.capture(feeds, articles, Date{now});
    LibrarySyncState scratch = reference;  // leaves the shared cache to the copy
    (void)scratch.capture(feeds, articles, Date{now});
    (void)reference.capture(feeds, articles, Date{now});
    EXPECT_EQ(state.baseline(), LibrarySyncState::projection(feeds, articles)) << what;
    EXPECT_TRUE(state.document == reference.document) << what;
  };
  check("first");
  Article orphan = article(feeds[0], "n1", "https://a.example/n1");
  orphan.feedID = Uuid::random();
  articles.insert(articles.begin(), {article(feeds[0], "n0", "https://a.example/n0"), orphan});
  check("new in front, one without a subscription");
  articles[2].title = "Other";
  articles[2].url = std::nullopt;
  articles[2].isRead = true;
  check("rewritten and read in one save");
  articles[2].isRead = false;
  check("unread again");
  articles.insert(articles.begin() + 1, article(feeds[0], "n2", "https://a.example/1"));
  check("new with a link already held");
  articles.erase(articles.begin() + 1);
  articles.back().url = url("https://a.example/n0");
  check("rewritten to a link already held");
  articles.back().url = url("https://a.example/1");
  articles.erase(articles.begin());
  articles.push_back(article(feeds[0], "n0", "https://a.example/n0"));
  check("removed, and back at the end");
}

}  // namespace
}  // namespace vennic
