#pragma once

#include <string>
#include <vector>

#include "library/article.h"

namespace vennic {

// The title and the articles parsed from one feed document.
struct ParsedFeed {
  std::string title;
  std::vector<Article> articles;
};

}  // namespace vennic
