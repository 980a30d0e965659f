/*
 * Answers translation calls from a script that a test sets, in place of a real translator. Service
 * and sessions share one ServiceState: a session logs each call there, refuses it at once if it is
 * cancelled or its pair unsupported, and otherwise queues its answers as steps. Steps leave the
 * queue in order, one per idle callback of the GLib main loop or one per step() from the test, and
 * run without touching the session, which may be gone. An OpenCall links the two sides: whichever
 * of answer and cancellation ends the call marks it done, and the other then does nothing.
 */
#include "platform/fake_translation_service.h"

#include <glib.h>

#include <algorithm>
#include <deque>
#include <numeric>

#include "platform/async_queue.h"
#include "platform/language_tag.h"

namespace vennic {
namespace {

using Kind = TranslationError::Kind;

// A call still waiting for (the rest of) its answer.
struct OpenCall {
  // Set before the final result is handed over, so that a cancel() set off by that result cannot
  // end the call twice.
  bool done = false;
  std::function<void(TranslationError)> fail;
};

// An answer waiting to be given. Steps live in the fake's state and run only from there, so they
// reach it through a plain pointer (holding it would keep it alive for ever).
struct Step {
  std::shared_ptr<OpenCall> call;
  std::function<void()> give;
};

}  // namespace

struct FakeTranslationService::ServiceState {
  std::vector<TranslationConfiguration> pairs;
  Behaviour behaviour;
  std::vector<Call> calls;
  std::size_t sessionsMade = 0;
  std::size_t liveSessions = 0;
  std::deque<Step> steps;
  // True while an idle source is pending, which keeps several queued steps from adding several
  // sources.
  bool pumping = false;

  static gboolean pump(gpointer data) {
    std::shared_ptr<ServiceState> shared = *static_cast<std::shared_ptr<ServiceState>*>(data);
    // Cleared before the step runs, since that step may queue new ones and their schedule() must
    // be able to add a source.
    shared->pumping = false;
    if (shared->behaviour.manualStepping) return G_SOURCE_REMOVE;
    // One answer per iteration of the loop, as a real translator's come.
    if (shared->give() && !shared->steps.empty()) shared->schedule(shared);
    return G_SOURCE_REMOVE;
  }

  void schedule(const std::shared_ptr<ServiceState>& self) {
    if (pumping || behaviour.manualStepping) return;
    pumping = true;
    // The source owns a heap copy of the shared pointer, deleted by its destroy notify, so the
    // state lives as long as a pump is pending.
    g_idle_add_full(G_PRIORITY_DEFAULT, &ServiceState::pump, new std::shared_ptr<ServiceState>(self),
                    [](gpointer data) { delete static_cast<std::shared_ptr<ServiceState>*>(data); });
  }

  // Only the front is cleared; finished steps further back go once they reach it, and waiting()
  // leaves them out of its count.
  void dropFinished() {
    while (!steps.empty() && steps.front().call->done) steps.pop_front();
  }

  bool give() {
    dropFinished();
    if (steps.empty()) return false;
    // Taken off the queue before it runs, so a step that queues more or leads to another give()
    // does not meet itself there.
    Step step = std::move(steps.front());
    steps.pop_front();
    step.give();
    return true;
  }

  std::string translation(std::string_view text, std::string_view target) const {
    if (behaviour.output) return behaviour.output(text, target);
    std::string made = "[";
    made.append(target).append("] ").append(text);
    return made;
  }
};

namespace {

class FakeSession final : public TranslationSession {
 public:
  FakeSession(std::shared_ptr<FakeTranslationService::ServiceState> shared, TranslationConfiguration pair, bool supported)
      : TranslationSession(std::move(pair)), shared_(std::move(shared)), supported_(supported) {
    ++shared_->sessionsMade;
    ++shared_->liveSessions;
  }

  ~FakeSession() override {
    // Open calls end with a cancelled error, so none is left waiting for a session that is gone.
    // Their queued steps stay, marked done, until dropFinished() meets them.
    cancel();
    --shared_->liveSessions;
  }

  Task<Result<Ok, TranslationError>> prepareTranslation() override {
    record(FakeTranslationService::Call::Kind::prepare, {});
    if (auto refused = refusal()) co_return *refused;
    AsyncQueue<Result<Ok, TranslationError>> answer;
    auto call = open([answer](TranslationError error) mutable { answer.push(std::move(error)); });
    // Copies the pair out of the session now, as the step cannot ask for it later; the kind is
    // replaced if a failure is given.
    TranslationError failure = error(Kind::cancelled);
    add(call, [answer, call, failure, shared = shared_.get()]() mutable {
      call->done = true;
      if (auto kind = shared->behaviour.prepareFailure) {
        failure.kind = *kind;
        answer.push(failure);
      } else {
        answer.push(Ok{});
      }
    });
    // Nothing of the session is touched after this: it may be gone when the answer comes.
    Result<Ok, TranslationError> prepared = co_await answer.pop();
    co_return prepared;
  }

  Task<Result<TranslationResponse, TranslationError>> translate(std::string text) override {
    record(FakeTranslationService::Call::Kind::single, {TranslationRequest{text, std::nullopt}});
    if (auto refused = refusal()) co_return *refused;
    AsyncQueue<Result<TranslationResponse, TranslationError>> answer;
    auto call = open([answer](TranslationError error) mutable { answer.push(std::move(error)); });
    TranslationError failure = error(Kind::cancelled);
    add(call, [answer, call, failure, text, shared = shared_.get()]() mutable {
      call->done = true;
      if (auto kind = shared->behaviour.singleFailure) {
        failure.kind = *kind;
        answer.push(failure);
      } else {
        answer.push(TranslationResponse{text, shared->translation(text, failure.targetLanguage), std::nullopt});
      }
    });
    Result<TranslationResponse, TranslationError> translated = co_await answer.pop();
    co_return translated;
  }

  TranslationBatch translate(std::vector<TranslationRequest> requests) override {
    // Recorded ahead of the refusal check, so calls() and batchTexts() also list refused and empty
    // batches.
    record(FakeTranslationService::Call::Kind::batch, requests);
    TranslationBatch::Opened opened = TranslationBatch::open();
    TranslationBatch::Writer writer = opened.writer;
    if (auto refused = refusal()) {
      writer.fail(*refused);
      return std::move(opened.batch);
    }
    // Only the step given last finishes a batch, so one without requests has to be finished here.
    if (requests.empty()) {
      writer.finish();
      return std::move(opened.batch);
    }
    auto call = open([writer](TranslationError error) mutable { writer.fail(std::move(error)); });
    std::vector<std::size_t> order(requests.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The order is fixed when the batch is asked for. Three requests reversed are answered as 2,
    // 1, 0, and request 0 then counts as the last.
    if (shared_->behaviour.reverseBatches) std::reverse(order.begin(), order.end());
    TranslationError failure = error(Kind::cancelled);
    for (std::size_t position = 0; position < order.size(); ++position) {
      const bool last = position + 1 == order.size();
      add(call, [writer, call, failure, last, request = requests[order[position]], shared = shared_.get()]() mutable {
        Behaviour& behaviour = shared->behaviour;
        // The count runs on across batches. With failAfterResponses at 1 and three requests, the
        // first step answers and lowers it to 0, the second fails the batch and clears the count,
        // and the third is dropped because the call is done.
        if (behaviour.failAfterResponses) {
          if (*behaviour.failAfterResponses == 0) {
            behaviour.failAfterResponses.reset();
            call->done = true;
            failure.kind = behaviour.failure;
            writer.fail(failure);
            return;
          }
          --*behaviour.failAfterResponses;
        }
        std::optional<std::string> identifier =
            behaviour.identifier ? behaviour.identifier(request) : request.clientIdentifier;
        std::string translated = shared->translation(request.sourceText, failure.targetLanguage);
        writer.respond(TranslationResponse{request.sourceText, std::move(translated), std::move(identifier)});
        if (last) {
          call->done = true;
          writer.finish();
        }
      });
    }
    return std::move(opened.batch);
  }

  void cancel() override {
    cancelled_ = true;
    std::vector<std::shared_ptr<OpenCall>> open;
    // Emptied before any callback runs, so one that leads back into cancel() finds no calls and
    // cannot disturb the loop.
    open.swap(open_);
    for (const auto& call : open) {
      if (call->done) continue;
      call->done = true;
      call->fail(error(Kind::cancelled));
    }
  }

 private:
  using Behaviour = FakeTranslationService::Behaviour;

  TranslationError error(Kind kind) const { return TranslationError{kind, pair().sourceLanguage, pair().targetLanguage}; }

  // Cancellation outranks an unsupported pair and is permanent: nothing sets cancelled_ back.
  std::optional<TranslationError> refusal() const {
    if (cancelled_) return error(Kind::cancelled);
    if (!supported_) return error(Kind::unsupportedPair);
    return std::nullopt;
  }

  void record(FakeTranslationService::Call::Kind kind, std::vector<TranslationRequest> requests) {
    shared_->calls.push_back(FakeTranslationService::Call{kind, pair(), std::move(requests)});
  }

  std::shared_ptr<OpenCall> open(std::function<void(TranslationError)> fail) {
    auto call = std::make_shared<OpenCall>();
    call->fail = std::move(fail);
    // Finished calls are weeded out here, so the list does not grow over a long session.
    std::erase_if(open_, [](const auto& other) { return other->done; });
    open_.push_back(call);
    return call;
  }

  void add(const std::shared_ptr<OpenCall>& call, std::function<void()> give) {
    shared_->steps.push_back(Step{call, std::move(give)});
    shared_->schedule(shared_);
  }

  std::shared_ptr<FakeTranslationService::ServiceState> shared_;
  bool supported_;
  bool cancelled_ = false;
  std::vector<std::shared_ptr<OpenCall>> open_;
};

}  // namespace

FakeTranslationService::FakeTranslationService(std::vector<TranslationConfiguration> pairs)
    : shared_(std::make_shared<ServiceState>()) {
  shared_->pairs = std::move(pairs);
}

FakeTranslationService::~FakeTranslationService() = default;

FakeTranslationService::Behaviour& FakeTranslationService::behaviour() { return shared_->behaviour; }

bool FakeTranslationService::canTranslate(std::string_view sourceLanguage, std::string_view targetLanguage) const {
  return std::any_of(shared_->pairs.begin(), shared_->pairs.end(), [&](const TranslationConfiguration& pair) {
    return sameLanguage(pair.sourceLanguage, sourceLanguage) && sameLanguage(pair.targetLanguage, targetLanguage);
  });
}

// An unsupported pair still gets a session, which refuses its calls; support is settled once,
// here.
std::unique_ptr<TranslationSession> FakeTranslationService::makeSession(const TranslationConfiguration& pair) {
  return std::make_unique<FakeSession>(shared_, pair, canTranslate(pair.sourceLanguage, pair.targetLanguage));
}

// Refers to the live log: the next recorded call may reallocate it, so references to its elements
// must not be kept.
const std::vector<FakeTranslationService::Call>& FakeTranslationService::calls() const { return shared_->calls; }

std::vector<std::vector<std::string>> FakeTranslationService::batchTexts() const {
  std::vector<std::vector<std::string>> batches;
  for (const Call& call : shared_->calls) {
    if (call.kind != Call::Kind::batch) continue;
    std::vector<std::string>& texts = batches.emplace_back();
    for (const TranslationRequest& request : call.requests) texts.push_back(request.sourceText);
  }
  return batches;
}

std::size_t FakeTranslationService::sessionsMade() const { return shared_->sessionsMade; }
std::size_t FakeTranslationService::liveSessions() const { return shared_->liveSessions; }

// Counts answers, not calls: an untouched batch of three adds 3, a cancelled one 0.
std::size_t FakeTranslationService::waiting() const {
  shared_->dropFinished();
  return std::count_if(shared_->steps.begin(), shared_->steps.end(),
                       [](const Step& step) { return !step.call->done; });
}

bool FakeTranslationService::step() { return shared_->give(); }

}  // namespace vennic
