// The Apertium backend against the pairs installed by scripts/setup, without a display. Tests that
// need a pair skip when it is missing. Time limits here only guard against hangs.
#include "platform/apertium_translation_service.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/apertium_protocol.h"
#include "platform/apertium_translation_session.h"
#include "platform/process_group.h"
#include "temporary_folder.h"
#include "wait_until.h"

namespace vennic {
namespace {

using namespace std::chrono_literals;
using Kind = TranslationError::Kind;

const TranslationConfiguration kSpanish{"es", "en"};

bool spanishInstalled() { return std::filesystem::exists("/usr/share/apertium/modes/spa-eng.mode"); }

// A macro, because GTEST_SKIP returns from the function it stands in: in a helper it would leave
// the helper and the test would go on.
#define REQUIRE_SPANISH() \
  if (!spanishInstalled()) GTEST_SKIP() << "apertium-eng-spa is not installed (scripts/setup installs it)"

// Polls for up to 10 s: a killed process goes some time after the signal is sent, so a single look
// could still find it.
bool groupEnds(pid_t group) {
  return waitUntil([&] { return runningProcessesInGroup(group).empty(); }, 10s);
}

// What `apertium -u spa-eng` prints for the text, the wrapper being the reference output.
std::string wrapperTranslation(const std::string& text) {
  // `-u` leaves out the mark that apertium puts on words it does not know, so the session's
  // answers must come without it too.
  const gchar* argv[] = {"apertium", "-u", "spa-eng", nullptr};
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(
      argv, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE), &error);
  EXPECT_NE(process, nullptr);
  if (process == nullptr) return {};
  gchar* out = nullptr;
  // Writes the text, closes the input and blocks until the output has ended. `out` stays null on
  // failure, which gives an empty translation.
  EXPECT_TRUE(g_subprocess_communicate_utf8(process, text.c_str(), nullptr, &out, nullptr, &error));
  std::string translation = out ? out : "";
  g_free(out);
  g_clear_error(&error);
  g_object_unref(process);
  return translation;
}

// Reads a batch to its end and keeps the closing step as well: two answered requests give three
// steps, the third without a value, while a failure on the second gives two steps, since reading
// stops at the first error.
std::vector<TranslationBatch::Step> readAll(TranslationBatch batch) {
  return runUntilComplete([](TranslationBatch batch) -> Task<std::vector<TranslationBatch::Step>> {
    std::vector<TranslationBatch::Step> steps;
    for (;;) {
      TranslationBatch::Step step = co_await batch.next();
      const bool last = !step.ok() || !step.value();
      steps.push_back(std::move(step));
      if (last) co_return steps;
    }
  }(std::move(batch)));
}

// Gives access to processGroup(), by which the tests see whether a pipeline runs. The cast throws
// std::bad_cast if the service made another type of session.
ApertiumTranslationSession& apertium(TranslationSession& session) {
  return dynamic_cast<ApertiumTranslationSession&>(session);
}

// A Spanish session with its pipeline started, and the pipeline's process group.
std::pair<std::unique_ptr<TranslationSession>, pid_t> preparedSpanish(ApertiumTranslationService& service) {
  // Preparing starts the pipeline before any text is sent, so the caller knows the group from the
  // outset. A missing group becomes 0 and is reported here.
  auto session = service.makeSession(kSpanish);
  EXPECT_TRUE(runUntilComplete(session->prepareTranslation()).ok());
  const pid_t group = apertium(*session).processGroup().value_or(0);
  EXPECT_NE(group, 0);
  return {std::move(session), group};
}

// A region is ignored (`es-419` to `en-GB` gives `spa-eng`), but letter case counts, as `ES` finds
// nothing. Languages may share a mode: `hr` and `bs` both use `hbs-eng`. A source shaped like a
// path finds no entry.
TEST(ApertiumTranslationService, pairsComeFromAFixedTableIntoEnglish) {
  struct Case {
    std::string source, target;
    std::optional<std::string_view> mode;
  } cases[] = {
      {"es", "en", "spa-eng"},     {"es-419", "en-GB", "spa-eng"}, {"ca", "en", "cat-eng"}, {"gl", "en", "gl-en"},
      {"eu", "en", "eu-en"},       {"eo", "en", "eo-en"},          {"hr", "en", "hbs-eng"}, {"bs", "en", "hbs-eng"},
      {"is", "en", "isl-eng"},     {"mk", "en", "mkd-eng"},
      {"sr", "en", std::nullopt},  // hbs-eng leaves Cyrillic untouched
      {"en", "zh-Hans", std::nullopt}, {"zh-Hans", "en", std::nullopt}, {"es", "zh-Hans", std::nullopt},
      {"en", "es", std::nullopt},  {"und", "en", std::nullopt},    {"ES", "en", std::nullopt}, {"", "en", std::nullopt},
      {"es", "", std::nullopt},    {"../../../tmp/x", "en", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApertiumTranslationService::modeName(c.source, c.target), c.mode) << c.source << " > " << c.target;
  }
}

TEST(ApertiumTranslationService, aPairIsSupportedOnlyWithItsModeFile) {
  const std::string modes = makeTemporaryFolder("vennic-modes");
  std::ofstream(modes + "/spa-eng.mode") << "cat\n";
  ApertiumTranslationService::Options options;
  options.modesDirectory = modes;
  ApertiumTranslationService service(options);
  EXPECT_TRUE(service.canTranslate("es", "en"));
  EXPECT_FALSE(service.canTranslate("ca", "en"));  // in the table, not installed
  EXPECT_FALSE(service.canTranslate("en", "zh-Hans"));

  // A pair in the table without its mode file fails as not installed, before any process starts.
  auto session = service.makeSession({"ca", "en"});
  auto prepared = runUntilComplete(session->prepareTranslation());
  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.error(), (TranslationError{Kind::notInstalled, "ca", "en"}));
  EXPECT_FALSE(apertium(*session).processGroup());
  removeTree(modes);
}

TEST(ApertiumTranslationService, anUnsupportedPairFailsEveryCallAndStartsNothing) {
  ApertiumTranslationService service;
  auto session = service.makeSession({"en", "zh-Hans"});
  const TranslationError unsupported{Kind::unsupportedPair, "en", "zh-Hans"};
  auto prepared = runUntilComplete(session->prepareTranslation());
  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.error(), unsupported);
  auto single = runUntilComplete(session->translate(std::string("Hello")));
  ASSERT_FALSE(single.ok());
  EXPECT_EQ(single.error(), unsupported);
  auto steps = readAll(session->translate(std::vector<TranslationRequest>{{"Hello", "a"}}));
  ASSERT_EQ(steps.size(), 1u);
  ASSERT_FALSE(steps[0].ok());
  EXPECT_EQ(steps[0].error(), unsupported);
  EXPECT_FALSE(apertium(*session).processGroup());
}

TEST(ApertiumTranslationService, answersEqualTheWrappersWithEveryCharacterRoundTripped) {
  REQUIRE_SPANISH();
  // Covers line breaks, the characters the stream format escapes, and a text of dots, whose own
  // dots must survive the removal of the closing one.
  const std::vector<std::string> texts = {
      "El perro come carne en la cocina de la casa grande.",
      "Hola mundo, ¿cómo estás? Él dijo: \"sí\".",
      "La ciudad tiene muchos parques.\nLos niños juegan allí.\n",
      R"(Correo x@y.com, precio 5 $, ruta a/b, \barra, [nota] ^hola$ {llave} <b>negrita</b>)",
      "...",
  };
  ApertiumTranslationService service;
  auto session = service.makeSession(kSpanish);
  ASSERT_TRUE(runUntilComplete(session->prepareTranslation()).ok());
  std::vector<TranslationRequest> requests;
  for (std::size_t i = 0; i < texts.size(); ++i) requests.push_back({texts[i], "p" + std::to_string(i)});
  auto steps = readAll(session->translate(requests));
  ASSERT_EQ(steps.size(), texts.size() + 1);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_TRUE(steps[i].ok() && steps[i].value());
    const TranslationResponse& response = *steps[i].value();
    EXPECT_EQ(response.clientIdentifier, "p" + std::to_string(i));
    EXPECT_EQ(response.sourceText, texts[i]);
    // The expected text comes from the installed wrapper, so a change of dictionary changes both
    // sides alike.
    EXPECT_EQ(response.targetText, wrapperTranslation(texts[i])) << texts[i];
  }
  ASSERT_TRUE(steps.back().ok());
  EXPECT_FALSE(steps.back().value()) << "the batch ends after one response per request";

  auto single = runUntilComplete(session->translate(texts[0]));
  ASSERT_TRUE(single.ok());
  EXPECT_EQ(single.value().targetText, wrapperTranslation(texts[0]));
  EXPECT_FALSE(single.value().clientIdentifier);
}

TEST(ApertiumTranslationService, controlCharactersAndBlanksKeepRequestsInStep) {
  REQUIRE_SPANISH();
  ApertiumTranslationService service;
  auto session = service.makeSession(kSpanish);
  // A blank text is answered without a translator.
  auto blank = runUntilComplete(session->translate(std::string(" \n\t")));
  ASSERT_TRUE(blank.ok());
  EXPECT_EQ(blank.value().targetText, "");
  EXPECT_FALSE(apertium(*session).processGroup());

  // The length 7 keeps the NUL and `dos`; without it the string would end at `uno`. Sent
  // unchanged, that NUL would make two requests and shift the later answers by one, so `cat`
  // answering `Cat` shows that the responses still meet their requests.
  auto steps = readAll(session->translate(std::vector<TranslationRequest>{
      {std::string("uno\0dos", 7), "nul"}, {"   ", "blank"}, {"gato", "cat"}, {"\x01\x02", "controls"}}));
  ASSERT_EQ(steps.size(), 5u);
  std::vector<std::pair<std::string, std::string>> answers;
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(steps[i].ok() && steps[i].value());
    answers.emplace_back(*steps[i].value()->clientIdentifier, steps[i].value()->targetText);
  }
  // Three spaces come back as an empty text, but two control characters come back as two spaces,
  // the blanks that replace them in the request.
  EXPECT_EQ(answers, (std::vector<std::pair<std::string, std::string>>{
                         {"nul", wrapperTranslation("uno dos")}, {"blank", ""}, {"cat", "Cat"}, {"controls", "  "}}));
}

// Long enough to keep the translator busy well past the moment a test acts.
std::string longSpanishText(std::size_t sentences) {
  // A sentence is 11 words and, with its closing space, 52 bytes: 2000 of them make 22,000 words,
  // 4000 make 208,000 bytes.
  std::string text;
  for (std::size_t i = 0; i < sentences; ++i) text += "El perro come carne en la cocina de la casa grande. ";
  return text;
}

TEST(ApertiumTranslationService, aTimeOutKillsTheGroupAndFailsTheRestOfTheBatchThenAFreshPipelineAnswers) {
  REQUIRE_SPANISH();
  // The limit depends on the word count: 22,000 words get 1 ms, `gato` and `perro` 60 s each.
  ApertiumTranslationService::Options options;
  // Only the long request runs out of time.
  options.timeout = [](std::size_t words) { return words > 1000 ? 1ms : std::chrono::milliseconds(60s); };
  ApertiumTranslationService service(options);
  auto [session, first] = preparedSpanish(service);

  auto steps = readAll(session->translate(
      std::vector<TranslationRequest>{{"gato", "a"}, {longSpanishText(2000), "b"}, {"perro", "c"}}));
  // The answer to `a`, then the error for `b`; `c` gets no step of its own.
  ASSERT_EQ(steps.size(), 2u);
  ASSERT_TRUE(steps[0].ok() && steps[0].value());
  EXPECT_EQ(steps[0].value()->targetText, "Cat");
  ASSERT_FALSE(steps[1].ok());
  EXPECT_EQ(steps[1].error(), (TranslationError{Kind::timedOut, "es", "en"}));
  // The session lets go of the group at once, while its processes may take a moment to vanish,
  // hence the wait on the next line.
  EXPECT_FALSE(apertium(*session).processGroup());
  EXPECT_TRUE(groupEnds(first));

  auto next = runUntilComplete(session->translate(std::string("perro")));
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(next.value().targetText, "Dog");
  ASSERT_TRUE(apertium(*session).processGroup());
  // A different group shows that the answer came from a new pipeline, not from the one that timed
  // out.
  EXPECT_NE(*apertium(*session).processGroup(), first);
}

TEST(ApertiumTranslationService, aRequestLargerThanThePipesNeverHoldsUpTheLoop) {
  REQUIRE_SPANISH();
  ApertiumTranslationService service;
  auto session = service.makeSession(kSpanish);
  ASSERT_TRUE(runUntilComplete(session->prepareTranslation()).ok());
  // Several times a pipe's buffer: a blocking write would wait for the translator, which waits for
  // its answer to be read.
  const std::string text = longSpanishText(4000);
  // 4000 sentences of 52 bytes are 208,000, about three times the 65,536 that a Linux pipe holds
  // by default.
  ASSERT_GT(text.size(), 200'000u);
  int ticks = 0;
  // Runs on the same loop that waits for the translation, so a write or read that blocked there
  // would keep it from counting.
  const guint ticker = g_timeout_add(10, [](gpointer data) -> gboolean {
    ++*static_cast<int*>(data);
    return G_SOURCE_CONTINUE;
  }, &ticks);
  auto translated = runUntilComplete(session->translate(text));
  // Comes before the checks, since ASSERT may leave the test and the timer holds the address of
  // the local `ticks`.
  g_source_remove(ticker);
  ASSERT_TRUE(translated.ok());
  // Every sentence comes back, word for word as long as its source.
  EXPECT_EQ(ApertiumProtocol::wordCount(translated.value().targetText), ApertiumProtocol::wordCount(text));
  EXPECT_GT(ticks, 0) << "the loop ran while the translator worked";
}

TEST(ApertiumTranslationService, anAnswerPastTheCapEndsThePipeline) {
  REQUIRE_SPANISH();
  ApertiumTranslationService::Options options;
  // Ten sentences are 520 bytes and their English about as long, well past 200, while `Dog` stays
  // below it.
  options.answerLimit = 200;
  ApertiumTranslationService service(options);
  auto [session, group] = preparedSpanish(service);
  auto oversized = runUntilComplete(session->translate(longSpanishText(10)));
  ASSERT_FALSE(oversized.ok());
  EXPECT_EQ(oversized.error().kind, Kind::translatorEnded);
  EXPECT_TRUE(groupEnds(group));
  auto small = runUntilComplete(session->translate(std::string("perro")));
  ASSERT_TRUE(small.ok()) << "a fresh pipeline takes the next request";
  EXPECT_EQ(small.value().targetText, "Dog");
}

TEST(ApertiumTranslationService, aKilledStageFailsThePendingRequest) {
  REQUIRE_SPANISH();
  ApertiumTranslationService service;
  auto [session, group] = preparedSpanish(service);
  std::vector<pid_t> stages = runningProcessesInGroup(group);
  // The shell leads the group, so its pid equals the group id. It is taken out so that the signal
  // hits a translator stage.
  stages.erase(std::remove(stages.begin(), stages.end(), group), stages.end());  // the shell
  ASSERT_GE(stages.size(), 10u);

  auto pending = session->translate(longSpanishText(500));
  auto result = runUntilComplete([](Task<Result<TranslationResponse, TranslationError>> pending,
                                    pid_t stage) -> Task<Result<TranslationResponse, TranslationError>> {
    // The signal goes out before the answer is awaited. The end of one stage has to fail the
    // request as translatorEnded, not leave it to the time limit.
    kill(stage, SIGKILL);
    co_return co_await pending;
  }(std::move(pending), *std::max_element(stages.begin(), stages.end())));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, Kind::translatorEnded);
  EXPECT_TRUE(groupEnds(group));
}

TEST(ApertiumTranslationService, cancellingEndsPendingCallsAndLaterOnes) {
  REQUIRE_SPANISH();
  ApertiumTranslationService service;
  auto prepared = preparedSpanish(service);
  TranslationSession* session = prepared.first.get();
  const pid_t group = prepared.second;

  TranslationBatch batch = session->translate(
      std::vector<TranslationRequest>{{longSpanishText(300), "a"}, {longSpanishText(300), "b"}});
  std::optional<Result<TranslationResponse, TranslationError>> alone;
  // spawn() runs the call up to its first wait, so cancel() meets one call under way and one batch
  // nobody has read. The lambda writes to `alone`, which therefore has to live until the wait
  // below sees it filled.
  spawn([&]() -> Task<> { alone = co_await session->translate(longSpanishText(300)); });
  session->cancel();
  const TranslationError cancelled{Kind::cancelled, "es", "en"};
  auto steps = readAll(std::move(batch));
  // One error for the whole batch, though it holds two requests.
  ASSERT_EQ(steps.size(), 1u);
  ASSERT_FALSE(steps[0].ok());
  EXPECT_EQ(steps[0].error(), cancelled);
  ASSERT_TRUE(waitUntil([&] { return alone.has_value(); }));
  ASSERT_FALSE(alone->ok());
  EXPECT_EQ(alone->error(), cancelled);
  // Cancelling is final: preparing again gives the same error, where a session that timed out
  // starts a new pipeline.
  auto later = runUntilComplete(session->prepareTranslation());
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error(), cancelled);
  EXPECT_TRUE(groupEnds(group));
}

TEST(ApertiumTranslationService, noProcessOfASessionOutlivesIt) {
  REQUIRE_SPANISH();
  ApertiumTranslationService service;
  pid_t idle = 0, busy = 0;
  {
    auto session = service.makeSession(kSpanish);
    ASSERT_TRUE(runUntilComplete(session->translate(std::string("gato"))).ok());
    idle = *apertium(*session).processGroup();
  }
  // An idle pipeline ends by itself once its input closes: not even a zombie stays.
  EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(idle)); }, 10s));
  // The wait above follows the group's leader alone; this one covers the other stages.
  EXPECT_TRUE(groupEnds(idle));
  {
    // The batch is declared after the session and so destroyed before it; neither may leave the
    // group running.
    auto [session, group] = preparedSpanish(service);
    busy = group;
    // Under way when the session ends: the group is killed at once.
    TranslationBatch unread = session->translate(std::vector<TranslationRequest>{{longSpanishText(300), "a"}});
  }
  EXPECT_TRUE(groupEnds(busy));
}

}  // namespace
}  // namespace vennic
