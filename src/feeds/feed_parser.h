#pragma once

#include <string_view>

#include "feeds/reader_error.h"
#include "library/feed.h"
#include "library/parsed_feed.h"
#include "platform/result.h"

namespace vennic {

// Turns the bytes of one RSS 2.0, RSS 1.0 or Atom document into its title and one article per
// item or entry. Made for one document of one subscription and used once: the subscription's id
// goes into every article id, its address resolves relative links and its title is the fallback.
//
// Elements are known by their local name in lower case ("content:encoded" is "encoded",
// "rdf:RDF" is "rdf"), so the three formats differ only in the names the rules look for.
// Safe to run on any thread; a parser is never shared between threads.
class FeedParser {
 public:
  explicit FeedParser(Feed feed);

  // `charset` is the one the server named in its Content-Type, if any: it decides how a document
  // that declares no encoding and is not UTF-8 is read (see FeedEncoding).
  //
  // invalidFeed: not well-formed (also when the break comes after some items), an encoding that
  // cannot be decoded, a root that is not "rss", "feed" or "rdf", or markup no feed has (a start
  // tag with hundreds of attributes, thousands of distinct names). emptyFeed: no item or entry.
  // responseTooLarge: the text and markup the document delivers, its entities expanded, pass the
  // download cap. White space before the XML declaration, which some servers send, is skipped.
  // Entities the document declares itself expand; nothing outside the document is ever read.
  // Time and memory are linear in the size of the document.
  Result<ParsedFeed, ReaderError> parse(std::string_view data, std::string_view charset = {});

  // An item without a title element is stored with this key's text in the interface language,
  // but its identity (and so its id) holds the key itself, whatever the language.
  static constexpr const char* kUntitledKey = "无标题";

 private:
  Feed feed_;
  bool used_ = false;
};

}  // namespace vennic
