#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/translation_service.h"

namespace vennic {

// A translator for tests: translates its configured pairs into "[target] text". It can be told to
// fail, to answer batches out of order, to break the promise of one response per request with its
// identifier (to test the callers' defences), and to wait for the test to step each answer.
// Sessions share the fake's state and may outlive it. Main thread only.
class FakeTranslationService final : public TranslationService {
 public:
  // Read when each answer is given, so a test may change it at any time.
  struct Behaviour {
    std::optional<TranslationError::Kind> prepareFailure;
    std::optional<TranslationError::Kind> singleFailure;  // translate(text), the title
    // After this many more batch responses, the next one is a failure of kind `failure` instead
    // and the count clears (one failure).
    std::optional<std::size_t> failAfterResponses;
    TranslationError::Kind failure = TranslationError::Kind::translatorEnded;
    bool reverseBatches = false;  // the last request of a batch is answered first
    // The identifier a batch response carries; its request's when unset.
    std::function<std::optional<std::string>(const TranslationRequest&)> identifier;
    // The translation; "[target] text" when unset.
    std::function<std::string(std::string_view text, std::string_view target)> output;
    // Answers wait for step() instead of coming from the main loop one per iteration.
    bool manualStepping = false;
  };

  struct Call {
    enum class Kind { prepare, single, batch };
    Kind kind;
    TranslationConfiguration pair;
    std::vector<TranslationRequest> requests;  // the text of a single call, or the batch
  };

  // Pairs compare by the first piece of each tag, as language matching does.
  explicit FakeTranslationService(std::vector<TranslationConfiguration> pairs = {});
  ~FakeTranslationService() override;

  Behaviour& behaviour();

  bool canTranslate(std::string_view sourceLanguage, std::string_view targetLanguage) const override;
  std::unique_ptr<TranslationSession> makeSession(const TranslationConfiguration& pair) override;

  // Every call of every session, in order.
  const std::vector<Call>& calls() const;
  // The texts of each batch asked for, in order.
  std::vector<std::vector<std::string>> batchTexts() const;
  std::size_t sessionsMade() const;
  std::size_t liveSessions() const;

  // Answers not given yet (with manual stepping they wait for the test).
  std::size_t waiting() const;
  // Gives the oldest waiting answer; false when none waits.
  bool step();

  // What the service, its sessions and their pending answers share.
  struct ServiceState;

 private:
  std::shared_ptr<ServiceState> shared_;
};

}  // namespace vennic
