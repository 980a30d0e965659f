/*
 * Writes feeds, articles and sync state as keyed members of the object the constructor opened,
 * leaving each record's form to LibraryJson and LibrarySyncState.
 */
#include "library/library_document_writer.h"

namespace vennic {

void LibraryDocumentWriter::feeds(const std::vector<Feed>& feeds) {
  writer_.key("feeds");
  writer_.beginArray();
  for (const Feed& feed : feeds) LibraryJson::write(writer_, feed);
  writer_.endArray();
}

void LibraryDocumentWriter::articles(const std::vector<Article>& articles) {
  writer_.key("articles");
  writer_.beginArray();
  for (const Article& article : articles) {
    // The break still reaches endArray, so begin and end calls stay paired.
    if (writer_.stopped()) break;
    LibraryJson::write(writer_, article);
  }
  writer_.endArray();
}

void LibraryDocumentWriter::syncState(const LibrarySyncState& state) {
  writer_.key("syncState");
  state.encodeJson(writer_);
}

}  // namespace vennic
