#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/apertium_pipeline.h"
#include "platform/translation_session.h"

namespace vennic {

// A session of one Apertium pair. prepareTranslation() starts its one pipeline (a warm-up request
// makes sure every stage runs); later calls reuse it. A pipeline that timed out or ended is
// replaced by a fresh one at the next call. Ending or cancelling the session ends its pipeline.
class ApertiumTranslationSession final : public TranslationSession {
 public:
  // `modeFile` is the mode's file from the service's fixed table, none for a pair it has no
  // engine for (every call then fails with unsupportedPair and nothing is started).
  ApertiumTranslationSession(TranslationConfiguration pair, std::optional<std::string> modeFile,
                             ApertiumPipeline::Limits limits);
  ~ApertiumTranslationSession() override;

  Task<Result<Ok, TranslationError>> prepareTranslation() override;
  Task<Result<TranslationResponse, TranslationError>> translate(std::string text) override;
  TranslationBatch translate(std::vector<TranslationRequest> requests) override;
  void cancel() override;

  // The process group of the running pipeline, none while none runs (for tests and diagnostics).
  std::optional<pid_t> processGroup() const;

 private:
  struct Core;
  static Task<Result<std::shared_ptr<ApertiumPipeline>, TranslationError>> pipeline(std::shared_ptr<Core> core);
  static Task<Result<Ok, TranslationError>> prepare(std::shared_ptr<Core> core);
  static Task<Result<TranslationResponse, TranslationError>> translateOne(std::shared_ptr<Core> core, std::string text);
  static Task<> answerBatch(std::shared_ptr<Core> core, std::vector<TranslationRequest> requests,
                            TranslationBatch::Writer writer);

  std::shared_ptr<Core> core_;
};

}  // namespace vennic
