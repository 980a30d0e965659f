#pragma once

#include <optional>
#include <string>

#include "platform/date.h"
#include "platform/hash_combine.h"
#include "platform/shared_text.h"
#include "platform/url.h"
#include "platform/uuid.h"

namespace vennic {

// One item of a subscription. `html` is shared, so copies of large libraries stay cheap.
struct Article {
  std::string id;  // 64 lower-case hex digits from digest()
  Uuid feedID;
  std::string title;
  std::optional<Url> url;
  std::optional<Date> date;
  SharedText html;
  bool isRead = false;
  bool isStarred = false;
  bool isReadLater = false;
  // The text that tells this article from the others of its subscription on every machine, in
  // place of its address (or its title and date), where those would not: items of one feed that
  // share an address, an item without title whose stored title follows the interface language.
  // None for nearly every article; see LibrarySyncState::articleIdentity.
  std::optional<std::string> keyIdentity = std::nullopt;

  bool operator==(const Article&) const = default;
};

}  // namespace vennic

template <>
struct std::hash<vennic::Article> {
  std::size_t operator()(const vennic::Article& article) const noexcept {
    std::size_t seed = 0;
    vennic::hashCombine(seed, article.id);
    vennic::hashCombine(seed, article.feedID);
    vennic::hashCombine(seed, article.title);
    vennic::hashCombine(seed, article.url);
    vennic::hashCombine(seed, article.date ? article.date->sinceReferenceDate : 0.0);
    vennic::hashCombine(seed, article.date.has_value());
    vennic::hashCombine(seed, article.html);
    vennic::hashCombine(seed, article.isRead);
    vennic::hashCombine(seed, article.isStarred);
    vennic::hashCombine(seed, article.isReadLater);
    vennic::hashCombine(seed, article.keyIdentity);
    return seed;
  }
};
