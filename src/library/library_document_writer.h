#pragma once

#include <memory>
#include <vector>

#include "library/article.h"
#include "library/feed.h"
#include "library/library_json.h"
#include "library/library_sync_state.h"
#include "platform/json_writer.h"

namespace vennic {

// The library file's document, written member by member in the file's order: "feeds",
// "articles", "contents", "translations", "deletedArticleIDs", "readingProgress", "syncState".
// The store writes all seven; a snapshot read from an older file leaves out those it did not
// hold. Maps and sets may be of any kind (the store's are hashed, a snapshot's sorted), and a
// content may be held by pointer. Given a streaming writer, each member's records leave it as they
// are written; once the writer has stopped, the long lists are not walked further.
class LibraryDocumentWriter {
 public:
  // Opens the document.
  explicit LibraryDocumentWriter(JsonWriter& writer) : writer_(writer) { writer_.beginObject(); }

  void feeds(const std::vector<Feed>& feeds);
  void articles(const std::vector<Article>& articles);
  template <typename Map>
  void contents(const Map& contents) {
    writer_.key("contents");
    writer_.beginObject();
    for (const auto& [id, content] : contents) {
      if (writer_.stopped()) break;
      writer_.key(id);
      LibraryJson::write(writer_, held(content));
    }
    writer_.endObject();
  }
  template <typename Map>
  void translations(const Map& translations) {
    writer_.key("translations");
    writer_.beginObject();
    for (const auto& [key, text] : translations) {
      writer_.key(key);
      writer_.string(text);
    }
    writer_.endObject();
  }
  template <typename Set>
  void deletedArticleIDs(const Set& ids) {
    writer_.key("deletedArticleIDs");
    writer_.beginArray();
    for (const auto& id : ids) writer_.string(id);
    writer_.endArray();
  }
  template <typename Map>
  void readingProgress(const Map& progress) {
    writer_.key("readingProgress");
    writer_.beginObject();
    for (const auto& [id, position] : progress) {
      writer_.key(id);
      LibraryJson::write(writer_, position);
    }
    writer_.endObject();
  }
  void syncState(const LibrarySyncState& state);
  // Closes the document.
  void end() { writer_.endObject(); }

 private:
  template <typename T>
  static const T& held(const T& value) {
    return value;
  }
  template <typename T>
  static const T& held(const std::shared_ptr<const T>& value) {
    return *value;
  }

  JsonWriter& writer_;
};

}  // namespace vennic
