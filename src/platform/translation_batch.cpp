/*
 * Both ends of a batch share one queue: the writer pushes responses and then a single end or
 * error, and the reader pops them in order.
 */
#include "platform/translation_batch.h"

namespace vennic {

void TranslationBatch::Writer::respond(TranslationResponse response) {
  if (*closed_) return;
  queue_.push(std::optional<TranslationResponse>(std::move(response)));
}

void TranslationBatch::Writer::finish() {
  if (*closed_) return;
  *closed_ = true;
  // A successful step holding no response marks the end.
  queue_.push(std::optional<TranslationResponse>());
}

void TranslationBatch::Writer::fail(TranslationError error) {
  if (*closed_) return;
  *closed_ = true;
  queue_.push(std::move(error));
}

TranslationBatch::Opened TranslationBatch::open() {
  AsyncQueue<Step> queue;
  return Opened{TranslationBatch(queue), Writer(queue)};
}

Task<TranslationBatch::Step> TranslationBatch::next() {
  // Held by the frame: the batch object may be moved while this waits.
  std::shared_ptr<std::optional<Step>> last = last_;
  AsyncQueue<Step> queue = queue_;
  if (*last) co_return **last;
  Step step = co_await queue.pop();
  // Nothing follows the end or an error, so another pop would wait forever; the kept copy answers
  // instead.
  if (!step.ok() || !step.value()) *last = step;
  co_return step;
}

}  // namespace vennic
