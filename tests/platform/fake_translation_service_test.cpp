// The test double's knobs do what the callers' tests rely on.
#include "platform/fake_translation_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wait_until.h"

namespace vennic {
namespace {

using Kind = TranslationError::Kind;

// "text→identifier" per response, then "end" or the error's kind.
std::vector<std::string> readAll(TranslationBatch batch) {
  // The batch is passed as a parameter, not captured, so the coroutine's frame owns it for the
  // whole read.
  return runUntilComplete([](TranslationBatch batch) -> Task<std::vector<std::string>> {
    std::vector<std::string> seen;
    for (;;) {
      TranslationBatch::Step step = co_await batch.next();
      // A step ends in one of three ways: an error, an empty value for the normal end, or a
      // response. The first two finish the read, so nothing is asked of the batch after its end.
      if (!step.ok()) {
        seen.push_back("error " + std::to_string(static_cast<int>(step.error().kind)));
        co_return seen;
      }
      if (!step.value()) {
        seen.push_back("end");
        co_return seen;
      }
      seen.push_back(step.value()->targetText + "→" + step.value()->clientIdentifier.value_or("(none)"));
    }
  }(std::move(batch)));
}

// Each identifier derives from its text, "a" giving "id-a", so a swapped or lost identifier shows
// in the joined strings.
std::vector<TranslationRequest> requests(std::initializer_list<const char*> texts) {
  std::vector<TranslationRequest> made;
  for (const char* text : texts) made.push_back({text, std::string("id-") + text});
  return made;
}

TEST(FakeTranslationService, answersAndBreaksItsPromisesOnRequest) {
  FakeTranslationService service({TranslationConfiguration{"es", "en"}});
  // The only pair is es to en, so regional variants must match on their base language.
  EXPECT_TRUE(service.canTranslate("es-MX", "en-GB"));
  EXPECT_FALSE(service.canTranslate("en", "zh-Hans"));
  auto session = service.makeSession({"es", "en"});
  ASSERT_TRUE(runUntilComplete(session->prepareTranslation()).ok());
  EXPECT_EQ(runUntilComplete(session->translate(std::string("título"))).value().targetText, "[en] título");
  EXPECT_EQ(readAll(session->translate(requests({"a", "b"}))),
            (std::vector<std::string>{"[en] a→id-a", "[en] b→id-b", "end"}));

  // With reversal on, b is answered before a. The identifier hook drops b's identifier and
  // falsifies a's, so callers can be tested against a service that mixes up or omits them.
  service.behaviour().reverseBatches = true;
  service.behaviour().identifier = [](const TranslationRequest& request) -> std::optional<std::string> {
    if (request.sourceText == "b") return std::nullopt;
    return "other";
  };
  service.behaviour().output = [](std::string_view text, std::string_view) { return "<img src=x onerror=" + std::string(text) + ">"; };
  EXPECT_EQ(readAll(session->translate(requests({"a", "b"}))),
            (std::vector<std::string>{"<img src=x onerror=b>→(none)", "<img src=x onerror=a>→other", "end"}));
  // Puts every knob back to its default, so the failure count below starts with plain answers in
  // request order.
  service.behaviour() = {};

  // The failure comes once, after the given number of responses, across batches.
  service.behaviour().failAfterResponses = 3;
  EXPECT_EQ(readAll(session->translate(requests({"a", "b"}))), (std::vector<std::string>{"[en] a→id-a", "[en] b→id-b", "end"}));
  // The first batch used up two of the three responses, so c is still answered and the failure
  // takes the place of d. The next batch, f, succeeds because the failure is spent.
  EXPECT_EQ(readAll(session->translate(requests({"c", "d", "e"}))),
            (std::vector<std::string>{"[en] c→id-c", "error 3"}));
  EXPECT_EQ(readAll(session->translate(requests({"f"}))), (std::vector<std::string>{"[en] f→id-f", "end"}));

  service.behaviour().prepareFailure = Kind::notInstalled;
  service.behaviour().singleFailure = Kind::timedOut;
  // The error must carry the session's language pair as well as the kind, since the whole value is
  // compared.
  EXPECT_EQ(runUntilComplete(session->prepareTranslation()).error(), (TranslationError{Kind::notInstalled, "es", "en"}));
  EXPECT_EQ(runUntilComplete(session->translate(std::string("x"))).error().kind, Kind::timedOut);

  auto unsupported = service.makeSession({"en", "zh-Hans"});
  EXPECT_EQ(runUntilComplete(unsupported->prepareTranslation()).error(),
            (TranslationError{Kind::unsupportedPair, "en", "zh-Hans"}));
  EXPECT_EQ(readAll(unsupported->translate(requests({"a"}))), (std::vector<std::string>{"error 0"}));
  // Two batches before the reset, three around the failure and the refused one make six. Single
  // translations are not counted, but a batch that fails is.
  EXPECT_EQ(service.batchTexts().size(), 6u);
}

TEST(FakeTranslationService, manualSteppingHoldsEachAnswerAndCancelEndsThemAll) {
  FakeTranslationService service({TranslationConfiguration{"es", "en"}});
  service.behaviour().manualStepping = true;
  auto session = service.makeSession({"es", "en"});
  TranslationBatch batch = session->translate(requests({"a", "b", "c"}));
  std::vector<std::string> seen;
  bool finished = false;
  // The coroutine uses the batch and the locals by reference, so the test must not leave before
  // `finished` is set.
  spawn([&]() -> Task<> {
    for (;;) {
      TranslationBatch::Step step = co_await batch.next();
      if (!step.ok() || !step.value()) {
        seen.push_back(step.ok() ? "end" : "cancelled");
        finished = true;
        co_return;
      }
      seen.push_back(step.value()->sourceText);
    }
  });
  EXPECT_EQ(service.waiting(), 3u);
  ASSERT_TRUE(service.step());
  // The reader may resume only on a later turn of the loop, so its result is waited for instead of
  // checked right after step().
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
  session->cancel();
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "cancelled"}));
  // Cancelling drops the two answers still held, so nothing is left to release and step() reports
  // false.
  EXPECT_EQ(service.waiting(), 0u);
  EXPECT_FALSE(service.step());
}

}  // namespace
}  // namespace vennic
