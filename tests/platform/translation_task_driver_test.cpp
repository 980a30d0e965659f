#include "platform/translation_task_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_translation_service.h"
#include "wait_until.h"

namespace vennic {
namespace {

using Kind = TranslationError::Kind;

const TranslationConfiguration kSpanish{"es", "en"};
const TranslationConfiguration kCatalan{"ca", "en"};

// Lets everything already due on the loop run.
void drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// An action as the reader's run is written: it marks itself active, waits for the translator, and
// clears the mark when it ends, unless a newer run owns it. Every step goes into the log.
struct Recorder {
  std::vector<std::string> log;
  int runs = 0;
  bool active = false;
  int owner = 0;  // the run that set `active`

  TranslationTaskDriver::Action action() {
    return [this](TranslationSession& session, CancellationToken token) -> Task<> {
      const int run = ++runs;
      const std::string name = std::to_string(run) + " " + session.pair().sourceLanguage;
      log.push_back("start " + name);
      active = true;
      owner = run;
      Result<Ok, TranslationError> prepared = co_await session.prepareTranslation();
      if (!prepared.ok()) {
        log.push_back(std::string(prepared.error().kind == Kind::cancelled ? "cancelled " : "failed ") + name +
                      (token.isCancelled() ? " (token)" : ""));
      }
      if (owner == run) active = false;
      log.push_back("end " + name);
    };
  }
};

TEST(TranslationTaskDriver, aNewOrInvalidatedConfigurationRunsOnceFromTheLoop) {
  FakeTranslationService service({kSpanish, kCatalan});
  Recorder recorder;
  TranslationTaskDriver driver(service, recorder.action());

  driver.setConfiguration(kSpanish);
  EXPECT_TRUE(recorder.log.empty()) << "the action never runs inside the call";
  EXPECT_TRUE(driver.busy()) << "a start is due";
  EXPECT_FALSE(driver.running());
  ASSERT_TRUE(waitUntil([&] { return !driver.running() && recorder.runs == 1; }));
  driver.setConfiguration(kSpanish);  // equal: nothing
  driver.invalidate();
  ASSERT_TRUE(waitUntil([&] { return !driver.running() && recorder.runs == 2; }));
  driver.setConfiguration(std::nullopt);
  driver.invalidate();  // nothing to run again
  EXPECT_FALSE(driver.busy());
  drain();
  EXPECT_EQ(recorder.runs, 2);
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"start 1 es", "end 1 es", "start 2 es", "end 2 es"}));
  EXPECT_EQ(service.sessionsMade(), 2u) << "a fresh session for every run";
  EXPECT_EQ(service.liveSessions(), 0u) << "a run's session ends with it";
}

TEST(TranslationTaskDriver, theNextRunStartsOnlyAfterTheCancelledOneHasReturned) {
  struct Case {
    const char* name;
    std::function<void(TranslationTaskDriver&)> interrupt;
    std::vector<std::string> log;
  } cases[] = {
      {"replaced", [](TranslationTaskDriver& d) { d.setConfiguration(kCatalan); },
       {"start 1 es", "cancelled 1 es (token)", "end 1 es", "start 2 ca"}},
      {"invalidated", [](TranslationTaskDriver& d) { d.invalidate(); },
       {"start 1 es", "cancelled 1 es (token)", "end 1 es", "start 2 es"}},
      {"cleared", [](TranslationTaskDriver& d) { d.setConfiguration(std::nullopt); },
       {"start 1 es", "cancelled 1 es (token)", "end 1 es"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTranslationService service({kSpanish, kCatalan});
    service.behaviour().manualStepping = true;
    Recorder recorder;
    {
      TranslationTaskDriver driver(service, recorder.action());
      driver.setConfiguration(kSpanish);
      ASSERT_TRUE(waitUntil([&] { return service.waiting() == 1; }));

      c.interrupt(driver);
      drain();
      EXPECT_EQ(recorder.log, c.log);
      // The cancelled run cleared its mark before the new one set it, so the mark is the new run's.
      EXPECT_EQ(recorder.active, c.log.size() == 4);
      EXPECT_EQ(service.liveSessions(), c.log.size() == 4 ? 1u : 0u);
    }
    drain();  // the last run returns before the recorder it writes to goes
  }
}

TEST(TranslationTaskDriver, destroyingTheDriverCancelsItsRun) {
  FakeTranslationService service({kSpanish});
  service.behaviour().manualStepping = true;
  Recorder recorder;
  {
    TranslationTaskDriver driver(service, recorder.action());
    driver.setConfiguration(kSpanish);
    ASSERT_TRUE(waitUntil([&] { return service.waiting() == 1; }));
  }
  // The action still returns, with the cancellation, after its driver has gone.
  ASSERT_TRUE(waitUntil([&] { return recorder.log.size() == 3; }));
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"start 1 es", "cancelled 1 es (token)", "end 1 es"}));
  EXPECT_EQ(service.liveSessions(), 0u);
  drain();
  EXPECT_EQ(recorder.runs, 1);
}

}  // namespace
}  // namespace vennic
