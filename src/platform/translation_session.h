#pragma once

#include <string>
#include <vector>

#include "platform/async.h"
#include "platform/result.h"
#include "platform/translation_batch.h"
#include "platform/translation_error.h"

namespace vennic {

// The language pair of a translation: tags as the caller has them ("es", "en", "zh-Hans").
struct TranslationConfiguration {
  std::string sourceLanguage;
  std::string targetLanguage;

  bool operator==(const TranslationConfiguration&) const = default;
};

// One language pair for one translation run, used on the main thread. Calls are coroutines that
// resume on the main loop; every error carries the session's pair.
//
// Promises of every real backend (a test double may be told to break them, to test the callers):
// - a batch yields exactly one response per request, each with its request's identifier, then
//   the end, or an error, after which nothing more comes (responses given stay given);
// - cancel() ends every pending call at once with the `cancelled` error, and every later call
//   fails the same way;
// - destroying the session cancels it, and frees whatever the backend runs for it.
class TranslationSession {
 public:
  explicit TranslationSession(TranslationConfiguration pair) : pair_(std::move(pair)) {}
  virtual ~TranslationSession() = default;
  TranslationSession(const TranslationSession&) = delete;
  TranslationSession& operator=(const TranslationSession&) = delete;

  const TranslationConfiguration& pair() const { return pair_; }

  // Makes the translator ready. Fails with unsupportedPair (nothing is started for such a pair),
  // notInstalled, timedOut, translatorEnded or cancelled.
  virtual Task<Result<Ok, TranslationError>> prepareTranslation() = 0;

  // One text (the response has no identifier). Same errors as prepareTranslation().
  virtual Task<Result<TranslationResponse, TranslationError>> translate(std::string text) = 0;

  // Many texts, answered as they come; see TranslationBatch.
  virtual TranslationBatch translate(std::vector<TranslationRequest> requests) = 0;

  virtual void cancel() = 0;

 private:
  TranslationConfiguration pair_;
};

}  // namespace vennic
