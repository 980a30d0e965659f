#pragma once

#include <string>
#include <vector>

#include "library/content_block.h"

namespace vennic {

// The extracted content of one article; current while `version` is the digest of its html.
struct CachedContent {
  std::string version;
  std::vector<ContentBlock> blocks;
};

}  // namespace vennic
