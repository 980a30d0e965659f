#pragma once

#include <string>

#include "library/article.h"

namespace vennic {

// One title to translate: a copy of its article as it was when the plan was made, with the
// languages it goes between. Identified by the article's id.
struct TitleJob {
  Article article;
  std::string sourceLanguage;  // as the title rule gave it
  std::string targetLanguage;

  const std::string& id() const { return article.id; }
  // Where the title's translation is cached.
  std::string cacheKey() const;

  bool operator==(const TitleJob&) const = default;
};

}  // namespace vennic
