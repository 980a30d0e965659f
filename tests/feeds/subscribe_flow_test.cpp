// The whole way from a typed address to articles in the library, over loopback HTTP: discovery
// finds the site's feed, the store subscribes to it through the feed client, a refresh follows
// the feed's changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "feeds/feed_client.h"
#include "feeds/feed_discovery.h"
#include "feeds/loopback_server.h"
#include "library/library_json.h"
#include "library/library_store.h"

namespace vennic {
namespace {

using testing::LoopbackServer;

std::string feedWith(const std::string& items) {
  return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Loopback News</title>" +
         items + "</channel></rss>";
}

std::string item(const std::string& guid, const std::string& title, const std::string& date) {
  return "<item><guid>" + guid + "</guid><title>" + title + "</title><link>/posts/" + guid +
         "</link><pubDate>" + date + "</pubDate><description>Body of " + title +
         "</description></item>";
}

// A library folder holding an empty library, without the sample subscriptions a first start
// would add.
std::string emptyLibrary() {
  gchar* folder = g_dir_make_tmp("vennic-flow-XXXXXX", nullptr);
  const std::string directory = folder ? folder : "";
  g_free(folder);
  LibrarySnapshot empty{{}, {}, {}, {}, std::nullopt, std::nullopt, std::nullopt};
  std::filesystem::create_directories(directory);
  std::ofstream(directory + "/library.json") << LibraryJson::encode(empty);
  return directory;
}

TEST(SubscribeFlow, discoverAddAndRefreshOverLoopback) {
  const std::string directory = emptyLibrary();

  LoopbackServer server;
  server.on("/", LoopbackServer::Response{
                     200, "<html><head><link rel=\"alternate\" type=\"application/rss+xml\" "
                          "title=\"News\" href=\"/news.xml\"></head><body></body></html>"});
  server.on("/news.xml", LoopbackServer::Response{
                             200, feedWith(item("1", "First", "Mon, 01 Jan 2024 10:00:00 +0000"))});

  auto typed = FeedClient::normalizedURL("  " + server.url("/") + "\n");
  ASSERT_TRUE(typed.ok());
  auto found = runUntilComplete(FeedDiscovery::discover(*typed));
  ASSERT_TRUE(found.ok()) << found.error().message;
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->at(0).title, "News");

  LibraryStore store(directory, FeedClient::feedFetch());
  auto added = runUntilComplete(store.add(found->at(0).url, TranslationPolicy::automatic));
  ASSERT_TRUE(added.ok()) << added.error().message;
  ASSERT_EQ(store.feeds().size(), 1u);
  EXPECT_EQ(store.feeds()[0].title, "Loopback News");
  ASSERT_EQ(store.articles().size(), 1u);
  EXPECT_EQ(store.articles()[0].url->text(), server.url("/posts/1"));
  store.setRead(store.articles()[0].id, true);

  server.on("/news.xml",
            LoopbackServer::Response{
                200, feedWith(item("2", "Second", "Tue, 02 Jan 2024 10:00:00 +0000") +
                              item("1", "First, edited", "Mon, 01 Jan 2024 10:00:00 +0000"))});
  runUntilComplete(store.refreshAll());
  ASSERT_EQ(store.articles().size(), 2u);
  EXPECT_EQ(store.articles()[0].title, "Second");
  EXPECT_EQ(store.articles()[1].title, "First, edited");
  EXPECT_TRUE(store.articles()[1].isRead);
  EXPECT_FALSE(store.message().has_value());

  // A server that now fails leaves its articles and says why, under the subscription's title.
  server.on("/news.xml", LoopbackServer::Response{500, "oops"});
  runUntilComplete(store.refreshAll());
  EXPECT_EQ(store.articles().size(), 2u);
  ASSERT_TRUE(store.message().has_value());
  EXPECT_EQ(store.message()->rfind("Loopback News：", 0), 0u);
  EXPECT_NE(store.message()->find("500"), std::string::npos);

  store.waitForPendingWrite();
  std::filesystem::remove_all(directory);
}

TEST(SubscribeFlow, podcastEpisodesThatShareTheShowsAddressStayApart) {
  const std::string directory = emptyLibrary();
  // Every episode links to the show's page: once they folded into a handful of articles.
  std::string withGuids, withoutGuids;
  for (int i = 0; i < 131; ++i) {
    withGuids += "<item><guid isPermaLink=\"false\">ep-" + std::to_string(i) + "</guid><title>Episode " +
                 std::to_string(i) + "</title><link>https://show.example/</link></item>";
  }
  for (int i = 0; i < 15; ++i) {
    withoutGuids += "<item><title>Show " + std::to_string(i) +
                    "</title><link>https://other.example/</link><enclosure url=\"https://cdn.example/" +
                    std::to_string(i) + ".mp3\" type=\"audio/mpeg\"/></item>";
  }
  LoopbackServer server;
  server.on("/a.xml", LoopbackServer::Response{200, feedWith(withGuids)});
  server.on("/b.xml", LoopbackServer::Response{200, feedWith(withoutGuids)});

  LibraryStore store(directory, FeedClient::feedFetch());
  for (const char* path : {"/a.xml", "/b.xml"}) {
    auto added = runUntilComplete(store.add(*Url::parse(server.url(path)), TranslationPolicy::automatic));
    ASSERT_TRUE(added.ok()) << added.error().message;
  }
  ASSERT_EQ(store.articles().size(), 131u + 15u);
  store.setRead(store.articles()[7].id, true);
  const std::string readID = store.articles()[7].id;

  runUntilComplete(store.refreshAll());  // the same documents again: nothing new, nothing folds
  ASSERT_EQ(store.articles().size(), 131u + 15u);
  std::size_t read = 0;
  for (const Article& article : store.articles()) read += article.isRead && article.id == readID;
  EXPECT_EQ(read, 1u);
  // Each is an article of its own for the sync as well.
  const auto projection = LibrarySyncState::projection(store.feeds(), store.articles());
  std::size_t articleKeys = 0;
  for (const auto& [key, value] : projection) articleKeys += key.starts_with(LibrarySyncState::kArticlePrefix);
  EXPECT_EQ(articleKeys, 131u + 15u);

  store.waitForPendingWrite();
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace vennic
