#pragma once

#include <string>
#include <vector>

#include "library/content_block.h"
#include "platform/async.h"
#include "platform/error.h"
#include "platform/result.h"
#include "platform/url.h"

namespace vennic {

// Turns one article's HTML into content blocks. Article preparation makes one for each
// extraction and drops it afterwards; ContentExtractor is the program's, tests hand in fakes.
class BlockExtractor {
 public:
  virtual ~BlockExtractor() = default;

  // The blocks in reading order, or the error the reader shows (GIO's cancellation error when
  // `cancel` was cancelled at one of the extraction's checkpoints; the reader shows nothing then).
  virtual Task<Result<std::vector<ContentBlock>, Error>> extract(std::string html, Url baseURL,
                                                                 CancellationToken cancel) = 0;
};

}  // namespace vennic
