#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/async.h"
#include "platform/async_queue.h"
#include "platform/result.h"
#include "platform/translation_error.h"

namespace vennic {

// One text to translate in a batch, and the identifier its response comes back with.
struct TranslationRequest {
  std::string sourceText;
  std::optional<std::string> clientIdentifier;

  bool operator==(const TranslationRequest&) const = default;
};

struct TranslationResponse {
  std::string sourceText;
  std::string targetText;
  std::optional<std::string> clientIdentifier;  // the request's, when it had one

  bool operator==(const TranslationResponse&) const = default;
};

// The answers to one batch of requests, read one at a time on the main thread:
//
//   TranslationBatch batch = session.translate(requests);
//   for (;;) {
//     auto step = co_await batch.next();
//     if (!step) ...          // the error; nothing more comes
//     if (!*step) break;      // the end
//     use(**step);            // one response
//   }
//
// The session that answers holds the Writer end. Once the end or an error has been read, every
// later next() gives it again.
class TranslationBatch {
 public:
  using Step = Result<std::optional<TranslationResponse>, TranslationError>;

  class Writer {
   public:
    // Each is ignored once the batch has finished or failed.
    void respond(TranslationResponse response);
    void finish();
    void fail(TranslationError error);
    bool closed() const { return *closed_; }

   private:
    friend class TranslationBatch;
    Writer(AsyncQueue<Step> queue) : queue_(std::move(queue)), closed_(std::make_shared<bool>(false)) {}
    AsyncQueue<Step> queue_;
    std::shared_ptr<bool> closed_;  // shared by the writer's copies
  };

  // A new, empty batch and the end that answers it.
  struct Opened;
  static Opened open();

  // The next response, none at the end, or the error.
  Task<Step> next();

 private:
  explicit TranslationBatch(AsyncQueue<Step> queue) : queue_(std::move(queue)) {}
  AsyncQueue<Step> queue_;
  std::shared_ptr<std::optional<Step>> last_ = std::make_shared<std::optional<Step>>();
};

struct TranslationBatch::Opened {
  TranslationBatch batch;
  Writer writer;
};

}  // namespace vennic
