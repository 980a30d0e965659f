// The add sheet's flows without a display: discovery and the store's add are fakes that count their
// calls and can hold their answer until the test releases it.
#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "feeds/reader_error.h"
#include "library/localization.h"
#include "library_window/add_subscription_state.h"

#include "library/store_test_support.h"

namespace vennic {
namespace {

using test::url;
using Found = Result<std::vector<DiscoveredFeed>, Error>;

// Holds a fake's answer until opened.
class Gate {
 public:
  // Returns an awaiter that refers back to this gate, so the gate has to outlive any coroutine
  // waiting on it. An open gate lets the coroutine run straight through; a closed one parks it
  // until open().
  auto wait() {
    struct Awaiter {
      Gate& gate;
      bool await_ready() const noexcept { return !gate.closed_; }
      // There is one slot: a second coroutine waiting on the same closed gate would overwrite the
      // first handle, which could then no longer be resumed through the gate.
      void await_suspend(std::coroutine_handle<> handle) { gate.waiting_ = handle; }
      void await_resume() const noexcept {}
    };
    return Awaiter{*this};
  }
  void close() { closed_ = true; }
  // Resumes the parked coroutine on the caller's stack, so whatever it does up to its next
  // suspension has happened when open() returns. The gate then stays open for later waits until
  // close() is called again.
  void open() {
    closed_ = false;
    // The slot is emptied before the resume, because the resumed coroutine may run to its end and
    // free its frame, or wait here again and fill the slot anew.
    if (waiting_) std::exchange(waiting_, {}).resume();
  }
  // True from the moment a coroutine parks here until open() lets it go; a closed gate that
  // nothing has reached yet reports false.
  bool holding() const { return static_cast<bool>(waiting_); }

 private:
  bool closed_ = false;
  std::coroutine_handle<> waiting_;
};

DiscoveredFeed feed(std::string address, std::string title) {
  return DiscoveredFeed{url(address), std::move(title)};
}

const std::vector<DiscoveredFeed> kThreeFeeds = {
    feed("https://site.example/atom.xml", "Atom"),
    feed("https://site.example/rss.xml", "RSS"),
    feed("https://site.example/comments.xml", "Comments"),
};

// The fakes behind one state. Their coroutines take everything by value, as the real ones do.
struct Fakes {
  Found found = std::vector<DiscoveredFeed>{feed("https://site.example/feed.xml", "Feed")};
  Result<Ok, Error> added = Ok{};
  Gate discoveryGate;
  Gate addGate;
  std::vector<std::string> discovered;  // the addresses discovery was asked for
  std::vector<std::pair<std::string, TranslationPolicy>> adds;
  // A copy of the token from the latest discovery, kept so that a test can still ask about
  // cancellation once the state has been destroyed.
  std::optional<CancellationToken> discoveryToken;
  int dismissals = 0;
  int addsFinished = 0;

  // Records the call before waiting, so a held discovery already counts; the result is read from
  // `found` only after the gate opens.
  static Task<Found> discover(Fakes* fakes, Url address, CancellationToken cancel) {
    fakes->discovered.push_back(address.text());
    fakes->discoveryToken = cancel;
    auto held = fakes->discoveryGate.wait();
    co_await held;
    co_return fakes->found;
  }
  static Task<Result<Ok, Error>> add(Fakes* fakes, Url address, TranslationPolicy policy) {
    fakes->adds.emplace_back(address.text(), policy);
    auto held = fakes->addGate.wait();
    co_await held;
    ++fakes->addsFinished;
    co_return fakes->added;
  }

  // The lambdas are ordinary functions that pass `this` on as an argument. The pointer is thereby
  // copied into the coroutine's frame, and a suspended fake keeps working after the state and its
  // callbacks are gone. The Fakes object itself must outlive both.
  std::unique_ptr<AddSubscriptionState> makeState() {
    return std::make_unique<AddSubscriptionState>(
        [this](Url address, CancellationToken cancel) { return discover(this, std::move(address), cancel); },
        [this](Url address, TranslationPolicy policy) { return add(this, std::move(address), policy); },
        [this] { ++dismissals; });
  }
};

class AddSubscriptionStateTest : public test::StoreTest {
 protected:
  void SetUp() override {
    test::StoreTest::SetUp();
    state_ = fakes_.makeState();
  }
  AddSubscriptionState& state() { return *state_; }
  // Starts a run without waiting for it. With both gates open it has finished by the time this
  // returns, which is why the tests check results on the next line; with a gate closed this
  // returns while the run is parked.
  void add() { spawn(state_->add()); }

  Fakes fakes_;
  std::unique_ptr<AddSubscriptionState> state_;
};

TEST_F(AddSubscriptionStateTest, BlankAddressesCannotBeAdded) {
  // The last entry is an ideographic space and a no-break space, so blankness is not just a matter
  // of ASCII whitespace. add() is called although canAdd() is false, to show that the run itself
  // refuses too.
  for (const char* blank : {"", "   ", "\n\t ", "\u3000\u00a0"}) {
    state().setAddress(blank);
    EXPECT_FALSE(state().canAdd()) << '"' << blank << '"';
    EXPECT_TRUE(state().canDismiss());
    add();
  }
  EXPECT_TRUE(fakes_.discovered.empty());
  state().setAddress(" site.example ");
  EXPECT_TRUE(state().canAdd());
}

// The Part's flows, each from a fresh sheet: what was typed, what discovery and the store answer,
// and what the sheet shows afterwards.
TEST_F(AddSubscriptionStateTest, Flows) {
  struct Case {
    const char* name;
    std::string address;
    std::optional<Found> found;                 // none: discovery keeps its single feed
    std::optional<Result<Ok, Error>> added;      // none: the add succeeds
    std::vector<std::string> discovered;
    std::vector<std::string> adds;
    bool dismissed;
    std::optional<std::string> error;
    std::size_t candidates;
    int height;
  };
  const Error http404 = ReaderError::http(404).toError();
  // A row reads from input to outcome. In oneFeedIsAddedAndTheSheetCloses the page address goes to
  // discovery, the default single feed comes back, feed.xml and not the page address reaches the
  // store, and the sheet is dismissed. The height is 590 except where three candidates make it
  // 650.
  const std::vector<Case> cases = {
      {"noSchemeBecomesHttps", "site.example/feed.xml", {}, {},
       {"https://site.example/feed.xml"}, {"https://site.example/feed.xml"}, true, {}, 0, 590},
      {"invalidTextShowsTheNormalisersMessage", "http://", {}, {}, {}, {}, false,
       "请输入有效的 http 或 https 订阅地址。", 0, 590},
      {"threeFeedsOfferAChoiceAndAddNothing", "https://site.example/", kThreeFeeds, {},
       {"https://site.example/"}, {}, false, {}, 3, 650},
      {"oneFeedIsAddedAndTheSheetCloses", "https://site.example/", {}, {},
       {"https://site.example/"}, {"https://site.example/feed.xml"}, true, {}, 0, 590},
      {"discoveryErrorsShowAsTheyAre", "https://site.example/", Found(http404), {},
       {"https://site.example/"}, {}, false, http404.message, 0, 590},
      {"anEmptyListToChooseFromIsFeedNotFound", "https://site.example/",
       Found(std::vector<DiscoveredFeed>{}), {}, {"https://site.example/"}, {}, false,
       ReaderError::feedNotFound().message(), 0, 590},
      {"storeErrorsShowAsTheyAre", "https://site.example/", {}, Result<Ok, Error>(http404),
       {"https://site.example/"}, {"https://site.example/feed.xml"}, false, http404.message, 0, 590},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New fakes for each row keep the call counts from adding up across rows; they are declared
    // before the state that points to them.
    Fakes fakes;
    if (c.found) fakes.found = *c.found;
    if (c.added) fakes.added = *c.added;
    auto state = fakes.makeState();
    state->setAddress(c.address);
    spawn(state->add());
    EXPECT_EQ(fakes.discovered, c.discovered);
    std::vector<std::string> adds;
    for (const auto& [address, policy] : fakes.adds) adds.push_back(address);
    EXPECT_EQ(adds, c.adds);
    EXPECT_EQ(fakes.dismissals, c.dismissed ? 1 : 0);
    EXPECT_EQ(state->error(), c.error);
    EXPECT_EQ(state->candidates().size(), c.candidates);
    EXPECT_EQ(state->height(), c.height);
    // Whatever the outcome, the controls are unlocked again and the address is kept.
    EXPECT_FALSE(state->adding());
    EXPECT_EQ(state->address(), c.address);
    EXPECT_TRUE(state->canAdd());
  }
}

TEST_F(AddSubscriptionStateTest, AChoiceIsAddedWithoutDiscoveringAgainAndSurvivesAFailure) {
  fakes_.found = kThreeFeeds;
  state().appear(TranslationPolicy::always);
  state().setAddress("https://site.example/");
  add();
  ASSERT_TRUE(state().choosing());
  EXPECT_EQ(state().candidateID(), "https://site.example/atom.xml");
  EXPECT_FALSE(state().error());

  // The second candidate fails at the store: the choice stays for another try.
  state().setCandidateID("https://site.example/rss.xml");
  state().setPolicy(TranslationPolicy::disabled);
  fakes_.added = ReaderError::invalidFeed().toError();
  add();
  EXPECT_EQ(state().error(), ReaderError::invalidFeed().message());
  EXPECT_EQ(state().candidates().size(), 3u);
  EXPECT_EQ(state().candidateID(), "https://site.example/rss.xml");
  EXPECT_EQ(state().height(), 650);
  EXPECT_EQ(fakes_.dismissals, 0);

  // The third one works; the policy chosen before the failure is still the one used.
  state().setCandidateID("https://site.example/comments.xml");
  fakes_.added = Ok{};
  add();
  EXPECT_EQ(fakes_.discovered.size(), 1u);
  using Add = std::pair<std::string, TranslationPolicy>;
  EXPECT_EQ(fakes_.adds, (std::vector<Add>{{"https://site.example/rss.xml", TranslationPolicy::disabled},
                                           {"https://site.example/comments.xml", TranslationPolicy::disabled}}));
  EXPECT_EQ(fakes_.dismissals, 1);
  EXPECT_FALSE(state().error());
}

TEST_F(AddSubscriptionStateTest, EditingTheAddressDropsTheChoiceAndTheMessage) {
  fakes_.found = kThreeFeeds;
  state().setAddress("https://site.example/");
  add();
  state().setCandidateID("https://site.example/rss.xml");
  fakes_.added = ReaderError::emptyFeed().toError();
  add();
  ASSERT_TRUE(state().error());

  state().setAddress("https://site.example/");  // the same text is no edit
  EXPECT_TRUE(state().choosing());
  state().setAddress("https://site.example/blog");
  EXPECT_TRUE(state().candidates().empty());
  EXPECT_EQ(state().candidateID(), "");
  EXPECT_FALSE(state().error());
  EXPECT_EQ(state().height(), 590);

  // The next run discovers again, and its single feed is taken although a choice was made before.
  fakes_.found = std::vector<DiscoveredFeed>{feed("https://site.example/blog/feed", "Blog")};
  fakes_.added = Ok{};
  add();
  EXPECT_EQ(fakes_.discovered.size(), 2u);
  EXPECT_EQ(fakes_.adds.back().first, "https://site.example/blog/feed");
}

TEST_F(AddSubscriptionStateTest, WhileAddingTheProgressShowsAloneAndNothingCloses) {
  fakes_.found = ReaderError::feedNotFound().toError();
  state().setAddress("https://site.example/");
  add();
  ASSERT_TRUE(state().error());

  fakes_.found = std::vector<DiscoveredFeed>{feed("https://site.example/feed.xml", "Feed")};
  // Both gates are closed up front so that the run stops twice, once in discovery and once in the
  // store, and adding() can be checked at each stop.
  fakes_.discoveryGate.close();
  fakes_.addGate.close();
  add();
  ASSERT_TRUE(fakes_.discoveryGate.holding());
  EXPECT_TRUE(state().adding());
  EXPECT_FALSE(state().error());
  EXPECT_FALSE(state().canAdd());
  EXPECT_FALSE(state().canDismiss());
  add();  // a second run cannot start
  // Two calls: the failed run and the held one. A third run, had it started, would have made it
  // three.
  EXPECT_EQ(fakes_.discovered.size(), 2u);

  fakes_.discoveryGate.open();
  ASSERT_TRUE(fakes_.addGate.holding());
  EXPECT_TRUE(state().adding());
  fakes_.addGate.open();
  EXPECT_EQ(fakes_.dismissals, 1);
  EXPECT_FALSE(state().adding());
}

TEST_F(AddSubscriptionStateTest, ARunOutlivesItsSheetWithoutTouchingIt) {
  // Closed while discovering: discovery is told to stop.
  fakes_.discoveryGate.close();
  state().setAddress("https://site.example/");
  add();
  ASSERT_TRUE(fakes_.discoveryToken);
  // Destroys the state while its run is suspended inside discovery; the parked handle lives in
  // fakes_, not in the state.
  state_.reset();
  EXPECT_TRUE(fakes_.discoveryToken->isCancelled());
  // Discovery now finishes with a feed in hand, yet the run must not go on to the store or touch
  // the destroyed state.
  fakes_.discoveryGate.open();
  EXPECT_TRUE(fakes_.adds.empty());

  // Closed while the store adds: the store's add finishes by itself.
  state_ = fakes_.makeState();
  // The discovery gate was left open above, so this second run passes it and stops at the store.
  fakes_.addGate.close();
  state().setAddress("https://site.example/");
  add();
  state_.reset();
  fakes_.addGate.open();
  EXPECT_EQ(fakes_.addsFinished, 1);
  EXPECT_EQ(fakes_.dismissals, 0);

  // Closing the sheet on success may destroy the state at once.
  std::unique_ptr<AddSubscriptionState> state;
  // Built by hand because the dismiss callback has to capture the pointer by reference and reset
  // it. That destroys the state from inside its own run, so add() may use none of its members once
  // it has called back.
  state = std::make_unique<AddSubscriptionState>(
      [this](Url address, CancellationToken cancel) { return Fakes::discover(&fakes_, std::move(address), cancel); },
      [this](Url address, TranslationPolicy policy) { return Fakes::add(&fakes_, std::move(address), policy); },
      [&state] { state.reset(); });
  state->setAddress("https://site.example/");
  spawn(state->add());
  EXPECT_EQ(state, nullptr);
}

TEST_F(AddSubscriptionStateTest, EveryPresentationStartsEmptyWithTheDefaultPolicyOfThatMoment) {
  state().appear(TranslationPolicy::always);
  EXPECT_EQ(state().policy(), TranslationPolicy::always);
  state().setPolicy(TranslationPolicy::disabled);
  state().setAddress("http://");
  add();
  ASSERT_TRUE(state().error());
  EXPECT_EQ(state().policy(), TranslationPolicy::disabled);  // kept through the failure

  state_ = fakes_.makeState();
  // Until appear() passes in the default, a new state holds automatic; the disabled policy of the
  // previous one does not carry over.
  EXPECT_EQ(state().policy(), TranslationPolicy::automatic);
  state().appear(TranslationPolicy::always);
  EXPECT_EQ(state().policy(), TranslationPolicy::always);
  EXPECT_EQ(state().address(), "");
  EXPECT_FALSE(state().error());
  EXPECT_TRUE(state().candidates().empty());
}

// With the real store: an address already subscribed fails before anything is downloaded and
// leaves the library as it was.
TEST_F(AddSubscriptionStateTest, ADuplicateLeavesTheLibraryUnchanged) {
  const Feed existing = test::makeFeed("https://site.example/feed.xml", "Site");
  writeLibrary({existing}, {});
  int fetches = 0;
  // This fetch can only fail, and with a different error than the duplicate check gives, so the
  // message below shows which of the two stopped the add.
  LibraryStore store(folder_, [&fetches](Feed) -> Task<Result<ParsedFeed, Error>> {
    ++fetches;
    co_return ReaderError::invalidFeed().toError();
  });
  AddSubscriptionState sheet(
      [this](Url address, CancellationToken cancel) { return Fakes::discover(&fakes_, std::move(address), cancel); },
      [&store](Url address, TranslationPolicy policy) { return store.add(std::move(address), policy); },
      [this] { ++fakes_.dismissals; });
  // The discovered address differs from the stored one by a trailing slash only, and the store
  // must still see the two as one subscription.
  fakes_.found = std::vector<DiscoveredFeed>{feed("https://site.example/feed.xml/", "Site")};
  sheet.setAddress("site.example");
  runUntilComplete(sheet.add());
  EXPECT_EQ(sheet.error(), "这个订阅地址已添加。");
  EXPECT_EQ(fetches, 0);
  EXPECT_EQ(store.feeds(), std::vector<Feed>{existing});
  EXPECT_EQ(fakes_.dismissals, 0);
}

}  // namespace
}  // namespace vennic
