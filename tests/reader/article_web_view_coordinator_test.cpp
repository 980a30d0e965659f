/*
 * Drives the coordinator against a fake page host and compares the host's log with an expected
 * one, entry by entry. A test lists steps, run() turns each into a coordinator call or an answer
 * from the host, and the progress callback writes to the same log as the host, so the order of
 * loads, reads, patches and reports is checked as one sequence. The sequences fix when a page is
 * loaded again or only patched, and which article gets a position. Two further tables check the
 * conversion of a page's position into reading progress and the decision on a navigation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fake_page_host.h"
#include "page_fixture.h"
#include "reader/article_web_view_coordinator.h"

namespace vennic {
namespace {

using testing::FakePageHost;
using Coordinator = ArticleWebViewCoordinator;

// One step of a sequence of events between the owner, the coordinator and the page.
struct Step {
  enum Kind {
    update,       // a value for `article` at `font` px, translated or not
    finish,       // the view ends its last load
    finishOlder,  // an older page ends while a newer load is under way
    fail,         // the current load fails
    answer,       // the oldest position read answers `fraction` (negative: the read failed)
    message,      // the page reports `fraction`
    // Asks for the position of the loaded page on behalf of the last value; a later answer step
    // delivers it.
    flush,
    // Ends the current article, so the next update loads at once instead of waiting for a read. A
    // loaded page is still read one last time for its old article.
    startAfresh,
  };
  // Has no default while the fields below do, so a step that needs nothing else is just
  // {Step::finish}.
  Kind kind;
  std::string article = "A";
  double font = 17;
  bool translated = false;
  double fraction = 0;
};

Step updateTo(std::string article, double font = 17, bool translated = false) {
  return {Step::update, std::move(article), font, translated};
}
// The empty article and the zero font only fill the places before `fraction`; run() does not use
// them for this kind.
Step answerWith(double fraction) { return {Step::answer, "", 0, false, fraction}; }
Step messageWith(double fraction) { return {Step::message, "", 0, false, fraction}; }

class CoordinatorSequences : public ::testing::Test {
 protected:
  // A value of article `name`: its title tells pages apart in the log, its stored position is 0.1.
  ArticleWebView value(const Step& step) {
    // The UUID is the same for every article, so two articles differ only by name, title and text.
    // Font 22 gives the title `A@22`, which the `load` entries show; the cast drops any fraction
    // of the size.
    ArticleWebView value{.article = Article{step.article, *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
                                            step.article + "@" + std::to_string(int(step.font)), std::nullopt,
                                            std::nullopt, SharedText(step.article)}};
    value.blocks = {{"b0", "p", "Hello", SharedText("Hello"), std::nullopt}};
    value.sourceLanguage = "en";
    if (step.translated) {
      // The key is computed now and held by the lambda, so the lookup does not depend on this
      // value's blocks later. It returns a pointer, so the text is static and outlives the call;
      // any other key gives null, meaning no translation.
      value.translations = [key = value.blocks[0].cacheKey("en", "zh-Hans")](std::string_view asked) -> const std::string* {
        static const std::string kText = "你好";
        return asked == key ? &kText : nullptr;
      };
    }
    value.mode = ReadingMode::original;
    // The size is part of the page key: a step with another size asks for a new page, one with the
    // same size only for a patch.
    value.settings.fontSize = step.font;
    value.progress = {"b0", 0, 0.1, "仅原文"};
    // The name is copied into the callback, so an entry shows which article's value received the
    // report, even after the coordinator has moved on. The fraction is cut to four characters: 0.5
    // prints as 0.500000 and is logged as 0.50.
    value.onProgress = [this, name = step.article](const ReadingProgress& p) {
      host.log.push_back("progress " + name + " " + p.anchor.value_or("-") + " " + std::to_string(p.fraction).substr(0, 4));
    };
    value.languages = std::make_shared<BlockLanguages>(fixture.recognizer);
    return value;
  }

  void run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      switch (step.kind) {
        case Step::update: coordinator.update(value(step)); break;
        // Clearing `loading` before the call is the only difference from finishOlder, and so the
        // only sign that no newer load is still under way.
        case Step::finish: host.loading = false; coordinator.loadFinished(); break;
        case Step::finishOlder: coordinator.loadFinished(); break;
        case Step::fail: coordinator.loadFailed(); break;
        case Step::answer:
          // A read answer carries the anchor b0, while a message below carries none, so the log
          // tells them apart: `progress A b0 0.50` against `progress A - 0.30`.
          host.answer(step.fraction < 0 ? std::nullopt : std::optional(PositionValue{step.fraction, "b0", 0.0}));
          break;
        case Step::message: coordinator.positionMessage(PositionValue{step.fraction, std::nullopt, std::nullopt}); break;
        case Step::flush: coordinator.flush(); break;
        case Step::startAfresh: coordinator.startAfresh(); break;
      }
    }
  }

  testing::PageFixture fixture;
  // Must stay above the coordinator, which is constructed with it: members are built in this order
  // and destroyed in reverse.
  FakePageHost host;
  Coordinator coordinator{host};
};

// The position set in value(), as the page receives it. A position read from the page has no mode,
// so the restore after a read lacks that member.
constexpr const char* kStored = R"(restore {"anchor":"b0","offset":0,"fraction":0.1,"mode":"仅原文"})";

// A key change on a loaded page waits: the read comes first, its answer is reported, and only then
// does the new page load. With sizes 17, 20, 22 in quick succession, 20 is never loaded: it still
// waits for the read when 22 arrives, 22 loads at once, and the late answer 0.5 is neither
// reported nor restored.
TEST_F(CoordinatorSequences, Table) {
  struct Case {
    const char* name;
    // In the last case two reads are open, one from the change to 22 and one from startAfresh.
    // Answers go to the oldest first, so 0.5 meets the void read and leaves no entry, while 0.7
    // meets the second and is reported.
    std::vector<Step> steps;
    std::vector<std::string> log;
  } cases[] = {
      {"first load restores the stored position",
       {updateTo("A"), {Step::finish}},
       {"load A@17", "patch []", kStored}},
      {"same key once loaded patches",
       {updateTo("A"), {Step::finish}, updateTo("A", 17, true)},
       {"load A@17", "patch []", kStored, R"(patch [["t-b0","你好"]])"}},
      {"same key while loading patches at the end",
       {updateTo("A"), updateTo("A", 17, true), {Step::finish}},
       {"load A@17", R"(patch [["t-b0","你好"]])", kStored}},
      {"key change reads the old page, reports it, then loads",
       {updateTo("A"), {Step::finish}, updateTo("A", 22), answerWith(0.5), {Step::finish}},
       {"load A@17", "patch []", kStored, "read", "progress A b0 0.50", "load A@22", "patch []",
        R"(restore {"anchor":"b0","offset":0,"fraction":0.5})"}},
      {"a failed read falls back to the stored position",
       {updateTo("A"), {Step::finish}, updateTo("A", 22), answerWith(-1)},
       {"load A@17", "patch []", kStored, "read", "progress A b0 0.10", "load A@22"}},
      {"two quick changes: the second loads at once, the first read is dropped",
       {updateTo("A"), {Step::finish}, updateTo("A", 20), updateTo("A", 22), answerWith(0.5), {Step::finish}},
       {"load A@17", "patch []", kStored, "read", "load A@22", "patch []", kStored}},
      {"an older page's end while a newer load is under way is ignored",
       {updateTo("A"), updateTo("A", 22), {Step::finishOlder}, messageWith(0.3), {Step::finish}},
       {"load A@17", "load A@22", "patch []", kStored}},
      {"a failed load's end is not a loaded page",
       {updateTo("A"), {Step::fail}, {Step::finish}, messageWith(0.3), updateTo("A", 17, true), updateTo("A", 22),
        {Step::finish}},
       {"load A@17", "load A@22", "patch []", kStored}},
      {"messages count only while a page is loaded",
       {updateTo("A"), messageWith(0.2), {Step::finish}, messageWith(0.3)},
       {"load A@17", "patch []", kStored, "progress A - 0.30"}},
      {"flush reports the last position to the last value",
       {updateTo("A"), {Step::finish}, updateTo("A", 17, true), {Step::flush}, answerWith(0.4)},
       {"load A@17", "patch []", kStored, R"(patch [["t-b0","你好"]])", "read", "progress A b0 0.40"}},
      {"flush before any page of the article ended reads nothing",
       {updateTo("A"), {Step::flush}},
       {"load A@17"}},
      {"a new identity loads at once; the old position goes to the old article",
       {updateTo("A"), {Step::finish}, {Step::startAfresh}, updateTo("B"), answerWith(0.6), messageWith(0.7),
        {Step::finish}, messageWith(0.3)},
       {"load A@17", "patch []", kStored, "read", "load B@17", "progress A b0 0.60", "patch []", kStored,
        "progress B - 0.30"}},
      {"moving on before the new page ended reads nothing from the old one",
       {updateTo("A"), {Step::finish}, {Step::startAfresh}, updateTo("B"), answerWith(0.6), {Step::startAfresh},
        updateTo("C"), {Step::finishOlder}, messageWith(0.5), {Step::finish}},
       {"load A@17", "patch []", kStored, "read", "load B@17", "progress A b0 0.60", "load C@17", "patch []", kStored}},
      {"an old page that ends after the move makes nothing loaded",
       {updateTo("A"), {Step::startAfresh}, {Step::finish}, messageWith(0.5), updateTo("B")},
       {"load A@17", "load B@17"}},
      {"a stale read of the same page key is void after a move",
       {updateTo("A"), {Step::finish}, updateTo("A", 22), {Step::startAfresh}, updateTo("A", 22), answerWith(0.5),
        answerWith(0.7)},
       {"load A@17", "patch []", kStored, "read", "read", "load A@22", "progress A b0 0.70"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one coordinator, so each starts by dropping what the last one left. This
    // must come before the log is cleared, because leaving a loaded page logs a `read`. Clearing
    // the open reads keeps this case's first answer from going to an old one.
    coordinator.startAfresh();
    host.log.clear();
    host.reads.clear();
    host.loading = false;
    run(c.steps);
    // The whole log is compared, so an extra entry fails a case just as a missing one does.
    EXPECT_EQ(host.log, c.log);
  }
}

TEST_F(CoordinatorSequences, TitleTranslationIsFilledOutsideTheOriginalMode) {
  ArticleWebView a = value(updateTo("A"));
  a.mode = ReadingMode::bilingual;
  a.translatedTitle = "标题\u2028\"x\"";
  coordinator.update(a);
  host.loading = false;
  coordinator.loadFinished();
  // Entry 0 is the load and entry 1 the patch. The middle literal is not raw, so the log must hold
  // the U+2028 character itself, while the quotes around x arrive escaped with a backslash.
  EXPECT_EQ(host.log[1], R"(patch [["translated-title","标题)" "\u2028" R"(\"x\""]])");
  a.mode = ReadingMode::original;
  // Calls patch directly, so no page key is compared and the change of mode cannot start a load.
  coordinator.patch(a);
  EXPECT_EQ(host.log.back(), "patch []");
}

// The fraction is required and is brought into 0 to 1: 1.4 gives 1, -0.2 gives 0, NaN gives 0. The
// offset is optional, becomes 0 when missing and keeps values such as -3.5, but one that is not
// finite voids the whole position.
TEST(CoordinatorLocation, Table) {
  // NaN is used only as input. It does not equal itself, so an expected value holding it could
  // never match.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  using P = std::optional<PositionValue>;
  struct Case {
    const char* name;
    P value;
    std::optional<ReadingProgress> expected;
  } cases[] = {
      {"no object", std::nullopt, std::nullopt},
      {"no fraction", PositionValue{std::nullopt, "b1", 0.5}, std::nullopt},
      {"all members", PositionValue{0.25, "b1", 0.5}, ReadingProgress{"b1", 0.5, 0.25, std::nullopt}},
      {"fraction above 1", PositionValue{1.4, std::nullopt, 0.0}, ReadingProgress{std::nullopt, 0, 1, std::nullopt}},
      {"negative fraction", PositionValue{-0.2, std::nullopt, 0.0}, ReadingProgress{std::nullopt, 0, 0, std::nullopt}},
      {"NaN fraction", PositionValue{nan, "b1", 0.1}, ReadingProgress{"b1", 0.1, 0, std::nullopt}},
      {"infinite fraction", PositionValue{inf, std::nullopt, 0.0}, ReadingProgress{std::nullopt, 0, 1, std::nullopt}},
      {"no offset", PositionValue{0.5, "b2", std::nullopt}, ReadingProgress{"b2", 0, 0.5, std::nullopt}},
      {"offset is not clamped", PositionValue{0.5, "b2", -3.5}, ReadingProgress{"b2", -3.5, 0.5, std::nullopt}},
      {"infinite offset", PositionValue{0.5, "b2", inf}, std::nullopt},
      {"NaN offset", PositionValue{0.5, "b2", nan}, std::nullopt},
      {"empty anchor", PositionValue{0.5, "", 0.0}, ReadingProgress{"", 0, 0.5, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(Coordinator::location(c.value), c.expected) << c.name;
}

// A clicked link or a new window never loads in the view; an http or https address, in either case
// of letters, is handed out to be opened elsewhere. Other navigations may load only the two about:
// pages, compared with case, and hand out nothing.
TEST(CoordinatorNavigation, Table) {
  using N = Coordinator::Navigation;
  using D = Coordinator::Decision;
  struct Case {
    N navigation;
    const char* uri;
    // First whether the view may load the address, then the address to open outside, if there is
    // one.
    D expected;
  } cases[] = {
      {N::linkClicked, "https://example.com/a", {false, "https://example.com/a"}},
      {N::linkClicked, "http://example.com/", {false, "http://example.com/"}},
      {N::linkClicked, "HTTPS://EXAMPLE.COM/", {false, "HTTPS://EXAMPLE.COM/"}},
      {N::newWindow, "https://example.com/blank", {false, "https://example.com/blank"}},  // target=_blank
      {N::linkClicked, "mailto:someone@example.com", {false, std::nullopt}},
      {N::linkClicked, "javascript:alert(1)", {false, std::nullopt}},
      {N::linkClicked, "about:blank#section", {false, std::nullopt}},  // a #fragment link
      {N::linkClicked, "file:///etc/passwd", {false, std::nullopt}},
      {N::newWindow, "about:blank", {false, std::nullopt}},
      {N::other, "https://example.com/refresh", {false, std::nullopt}},  // meta refresh, a form
      {N::other, "about:blank", {true, std::nullopt}},
      {N::other, "about:srcdoc", {true, std::nullopt}},
      {N::other, "ABOUT:blank", {false, std::nullopt}},
      {N::other, "data:text/html,<p>x</p>", {false, std::nullopt}},
      {N::other, "", {false, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(Coordinator::decide(c.navigation, c.uri), c.expected) << c.uri;

  // decidePolicy returns the first half of the decision and passes the second to the host. Of the
  // three calls only the https link may leave an `open` entry.
  FakePageHost host;
  Coordinator coordinator(host);
  EXPECT_FALSE(coordinator.decidePolicy(N::linkClicked, "https://example.com/a"));
  EXPECT_FALSE(coordinator.decidePolicy(N::linkClicked, "mailto:x@example.com"));
  EXPECT_TRUE(coordinator.decidePolicy(N::other, "about:blank"));
  EXPECT_EQ(host.log, std::vector<std::string>{"open https://example.com/a"});
}

}  // namespace
}  // namespace vennic
