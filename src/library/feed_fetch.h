#pragma once

#include <functional>

#include "library/feed.h"
#include "library/parsed_feed.h"
#include "platform/async.h"
#include "platform/error.h"
#include "platform/result.h"

namespace vennic {

// How the store gets a subscription's current content: download its address and parse the body
// for it, off the main thread; the task resumes on the main thread. The application hands in the
// feed client's fetch; tests hand in fakes. Errors arrive as the user should see them.
using FeedFetch = std::function<Task<Result<ParsedFeed, Error>>(Feed feed)>;

}  // namespace vennic
