#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "library/article.h"
#include "library/feed.h"
#include "library/library_file.h"
#include "library/library_sync_document.h"

namespace vennic {

// The library rebuilt from a merged entry document, as the folder sync's import makes it: exactly
// the subscriptions with a value in the document, in ascending order of their feed keys, each under
// its local id where a local subscription has its feed key (else a new random one); exactly the
// articles with a value whose subscription survives, each under its local id where a local article
// has its article key (else the key itself), with the document's flags, newest first; and the local
// tombstones with the ids of local articles that the document deletes.
//
// Entries that do not decode (another version's policy, an article without html, a flag that is no
// JSON Boolean) cannot stop every computer's sync: such an entry is left out and what the library
// holds for it stays. A subscription keeps its place in key order, an article stays if its
// subscription survives, a flag stays as it was (false for a new article). The entry itself stays
// in the document, for computers that can read it; `issue` says which one failed first.
//
// Pure: reads only its arguments, so it may run on any thread.
struct LibrarySyncImport {
  using IDSet = LibraryFile::IDSet;

  // The first entry, in key order, whose value did not decode, and how many others did not.
  struct Issue {
    std::string key;
    std::string message;
    std::size_t others = 0;
  };

  std::vector<Feed> feeds;
  std::vector<Article> articles;
  IDSet deletedArticleIDs;
  std::optional<Issue> issue;

  static LibrarySyncImport build(const LibrarySyncDocument& document, const std::vector<Feed>& feeds,
                                 const std::vector<Article>& articles, const IDSet& deletedArticleIDs);

  // Newest first, articles without a date last; equal dates by ascending id.
  static bool comesBefore(const Article& a, const Article& b);
};

}  // namespace vennic
