// The library window's state without a display: what each selection lists and how it is titled,
// the five change rules, the list's selection in and out of select mode, select-mode clicks and the
// header and batch bar.
#include <gtest/gtest.h>

#include "library_window/list_controls.h"
#include "library_window/select_mode_click.h"
#include "window_test_support.h"

namespace vennic::test {
namespace {

// Gives the state two subscriptions with four articles: a1 is unread, a2 read and kept for later,
// b1 unread and starred, b2 read and starred. The expected lists follow from these flags, for
// example unread is a1 and b1. The tests call the state's setters or change the store, then read
// the state back directly, with no window and no waiting.
class LibraryWindowStateTest : public WindowStateTest {
 protected:
  void SetUp() override {
    WindowStateTest::SetUp();
    setLibrary({a_, b_}, {flagged(a_, "a1", false), flagged(a_, "a2", true, true), flagged(b_, "b1", false, false, true),
                          flagged(b_, "b2", true, false, true)});
  }

  // Counts the announcements of one field and returns a handle for count(), 0 for the first call.
  // It connects to the current state_, so it must come after open(). The slot and counters_ share
  // the counter, so it lives as long as either of them needs it.
  int notifications(LibraryWindowState::Field field) {
    auto counter = std::make_shared<int>(0);
    state_->signalChanged(field).connect([counter] { ++*counter; });
    counters_.push_back(counter);
    return static_cast<int>(counters_.size()) - 1;
  }
  int count(int handle) const { return *counters_[handle]; }

  Feed a_ = makeFeed("https://a.example/feed", "Feed A");
  Feed b_ = makeFeed("https://b.example/feed", "Feed B");
  std::vector<std::shared_ptr<int>> counters_;
};

TEST_F(LibraryWindowStateTest, eachSelectionListsItsArticlesUnderItsTitle) {
  struct Case {
    std::optional<std::string> source;
    ArticleCollection filter;
    std::vector<std::string> listed;
    std::string title;
  };
  const std::string lowerCaseA = [&] {
    std::string text = a_.id.text();
    // The cast keeps std::tolower defined, since a negative char is not a valid argument.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }();
  const Case cases[] = {
      {"all", ArticleCollection::all, {"a1", "a2", "b1", "b2"}, "全部文章"},
      {"all", ArticleCollection::read, {"a2", "b2"}, "已读"},
      {"all", ArticleCollection::unread, {"a1", "b1"}, "未读"},
      {"all", ArticleCollection::starred, {"b1", "b2"}, "收藏"},
      // The filter belongs to "all" alone.
      {"unread", ArticleCollection::read, {"a1", "b1"}, "未读"},
      {"read", ArticleCollection::all, {"a2", "b2"}, "已读"},
      {"later", ArticleCollection::all, {"a2"}, "稍后读"},
      {"starred", ArticleCollection::read, {"b1", "b2"}, "收藏"},
      {a_.id.text(), ArticleCollection::read, {"a1", "a2"}, "Feed A"},
      // No selection lists "all" through the filter, under the title of "all" whatever the filter.
      {std::nullopt, ArticleCollection::read, {"a2", "b2"}, "全部文章"},
      {Uuid::random().text(), ArticleCollection::all, {}, "文章"},
      // Only the canonical upper-case text names a subscription.
      {lowerCaseA, ArticleCollection::all, {}, "文章"},
      {"Unread", ArticleCollection::all, {}, "文章"},
  };
  for (const Case& c : cases) {
    // The filter is set after opening, so a source that ignores it has to ignore a later change as
    // well as the initial value.
    LibraryWindowState& state = open(c.source);
    state.setAllArticlesFilter(c.filter);
    EXPECT_EQ(listed(), c.listed) << c.source.value_or("(none)");
    EXPECT_EQ(state.listTitle(), c.title) << c.source.value_or("(none)");
  }
}

TEST_F(LibraryWindowStateTest, aSingleSelectionOpensButAShrinkingOneDoesNot) {
  LibraryWindowState& state = open("all");
  const int opened = notifications(LibraryWindowState::Field::openedArticle);
  // One selected row opens its article if at most one was selected before. So {} to {a1} opens a1,
  // while {a2, b1} to {b1} opens nothing, because the user took a row away and did not choose one.
  state.setArticleListSelection({"a1"});
  ASSERT_TRUE(state.openedArticle());
  EXPECT_EQ(state.openedArticle()->id, "a1");
  // GTK announces the same selection again when the list takes the focus: nothing runs.
  state.setArticleListSelection({"a1"});
  EXPECT_EQ(count(opened), 1);

  state.setArticleListSelection({"a2", "b1"});
  state.setArticleListSelection({"b1"});
  EXPECT_EQ(state.openedArticle()->id, "a1") << "two rows down to one opens nothing";
  state.setArticleListSelection({});
  EXPECT_EQ(state.openedArticle()->id, "a1") << "an emptied selection leaves the reader open";
  state.setArticleListSelection({"b2"});
  EXPECT_EQ(state.openedArticle()->id, "b2");
}

TEST_F(LibraryWindowStateTest, theOpenedArticleLeavingTheLibraryClosesTheReader) {
  LibraryWindowState& state = open("unread");
  // Selecting the id opens the article; the two flags are then raised so that expectClosed has
  // something to see reset.
  auto read = [&](const char* id) {
    state.setArticleListSelection({id});
    state.setReaderVisible(true);
    state.setFullWindowReading(true);
  };
  auto expectClosed = [&](const char* how) {
    EXPECT_FALSE(state.openedArticle()) << how;
    EXPECT_TRUE(state.selectedArticles().empty()) << how;
    EXPECT_FALSE(state.readerVisible()) << how;
    EXPECT_FALSE(state.fullWindowReading()) << how;
  };
  read("a1");
  store_->deleteArticles({"a1"});
  expectClosed("deleted");
  // The id stays although its article is gone: closing the reader and forgetting the kept article
  // are separate rules.
  EXPECT_EQ(state.retainedUnreadID(), "a1") << "only the source rule clears it";

  read("b1");
  // The second way out: the whole library is replaced by one without b1, with no deletion call.
  // The reader must close just the same.
  setLibrary({a_, b_}, {flagged(a_, "a2", true), flagged(b_, "b2", true)});
  expectClosed("imported away");
}

TEST_F(LibraryWindowStateTest, removingTheSelectedSubscriptionGoesBackToAll) {
  LibraryWindowState& state = open(a_.id.text());
  state.setArticleListSelection({"a1"});
  store_->setPolicy(a_.id, TranslationPolicy::always);
  EXPECT_EQ(state.source(), a_.id.text()) << "a changed subscription is still the same one";
  // Removing the subscription takes a1 and a2 with it, so two rules apply at once: the source
  // falls back to "all", and the opened a1 leaves the library.
  store_->removeFeed(a_.id);
  EXPECT_EQ(state.source(), "all");
  EXPECT_FALSE(state.openedArticle());
  EXPECT_TRUE(state.selectedArticles().empty());
  EXPECT_EQ(listed(), (std::vector<std::string>{"b1", "b2"}));
}

TEST_F(LibraryWindowStateTest, aNewSourceClearsTheSelectionButKeepsSelectModeAndTheFilter) {
  LibraryWindowState& state = open("all");
  state.setAllArticlesFilter(ArticleCollection::read);
  state.setArticleListSelection({"a2"});
  state.setReaderVisible(true);
  state.setFullWindowReading(true);
  state.toggleSelecting();
  // Gives the source change a selected id and an anchor to clear; a2 is still open from before
  // select mode.
  state.selectModeClick("b2", false);
  state.setSource(std::string("starred"));
  EXPECT_TRUE(state.isSelecting());
  EXPECT_EQ(state.allArticlesFilter(), ArticleCollection::read);
  EXPECT_TRUE(state.selectedArticles().empty());
  EXPECT_FALSE(state.selectionAnchor());
  EXPECT_FALSE(state.openedArticle());
  EXPECT_FALSE(state.readerVisible());
  EXPECT_FALSE(state.fullWindowReading());
}

TEST_F(LibraryWindowStateTest, anArticleReadInUnreadStaysListedUntilTheNextOneOpens) {
  LibraryWindowState& state = open("unread");
  const int lists = notifications(LibraryWindowState::Field::visible);
  state.setArticleListSelection({"a1"});
  // a1 no longer matches "unread" and is listed just because it is the retained article. Without
  // that, the row would vanish under the reader as soon as the article is marked read.
  store_->setRead("a1", true);
  EXPECT_EQ(listed(), (std::vector<std::string>{"a1", "b1"}));
  EXPECT_EQ(count(lists), 0) << "the list stays the same list";
  // Opening b1 moves the retention from a1 to b1, so a1 drops out now.
  state.setArticleListSelection({"b1"});
  EXPECT_EQ(listed(), (std::vector<std::string>{"b1"}));
  EXPECT_EQ(state.retainedUnreadID(), "b1");

  // In "all" with a filter, no article is kept: it leaves at once and the reader stays.
  LibraryWindowState& all = open("all");
  all.setAllArticlesFilter(ArticleCollection::read);
  all.setArticleListSelection({"b2"});
  store_->setRead("b2", false);
  // a1 is here because it was marked read above. b2 was listed until it became unread, and it
  // leaves at once.
  EXPECT_EQ(listed(), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_TRUE(all.selectedArticles().empty()) << "ids that left the list leave the selection";
  ASSERT_TRUE(all.openedArticle());
  EXPECT_EQ(all.openedArticle()->id, "b2");
}

TEST_F(LibraryWindowStateTest, theListsSelectionIsEmptyAndReadOnlyInSelectMode) {
  LibraryWindowState& state = open("all");
  state.setArticleListSelection({"a1", "a2"});
  EXPECT_EQ(state.articleListSelection(), (LibraryStore::IDSet{"a1", "a2"}));
  state.toggleSelecting();
  EXPECT_TRUE(state.articleListSelection().empty());
  // Entering select mode emptied the selection of a1 and a2, so this click leaves b1 alone, as the
  // check below shows.
  state.selectModeClick("b1", false);
  EXPECT_TRUE(state.articleListSelection().empty());
  // Stands for GTK writing its own selection back. In select mode the write is dropped; if it got
  // through, it would replace b1 and open a1.
  state.setArticleListSelection({"a1"});
  EXPECT_EQ(state.selectedArticles(), (LibraryStore::IDSet{"b1"}));
  EXPECT_EQ(state.openedArticle(), std::nullopt) << "select mode opens nothing";
  state.toggleSelecting();
  EXPECT_TRUE(state.selectedArticles().empty()) << "leaving starts from an empty selection too";
}

TEST(SelectModeClick, togglesOrExtendsFromTheAnchor) {
  const std::vector<std::string> rows = {"r1", "r2", "r3", "r4", "r5", "r6", "r7"};
  // The views point into rows, which therefore has to outlive them and stay unchanged.
  const std::vector<std::string_view> listed(rows.begin(), rows.end());
  struct Step {
    std::string clicked;
    bool shift;
    LibraryStore::IDSet selected;
    std::optional<std::string> anchor;
  };
  // The steps are one sequence, with each starting from the result of the last. With the anchor at
  // r5, Shift on r3 adds r3 and r4 and keeps the anchor, so Shift on r7 then runs from r5 again.
  // The plain click on r6 removes it and still makes it the anchor.
  const std::vector<Step> steps = {
      {"r2", false, {"r2"}, "r2"},
      {"r5", false, {"r2", "r5"}, "r5"},
      {"r3", true, {"r2", "r3", "r4", "r5"}, "r5"},
      {"r7", true, {"r2", "r3", "r4", "r5", "r6", "r7"}, "r5"},
      {"r3", true, {"r2", "r3", "r4", "r5", "r6", "r7"}, "r5"},  // a range never removes
      {"r6", false, {"r2", "r3", "r4", "r5", "r7"}, "r6"},
      {"gone", false, {"r2", "r3", "r4", "r5", "r7"}, "gone"},    // not listed: no change of selection
  };
  LibraryStore::IDSet selected;
  std::optional<std::string> anchor;
  for (const Step& step : steps) {
    SelectModeClick click = SelectModeClick::apply(listed, selected, anchor, step.clicked, step.shift);
    EXPECT_EQ(click.selected, step.selected) << step.clicked;
    EXPECT_EQ(click.anchor, step.anchor) << step.clicked;
    selected = click.selected;
    anchor = click.anchor;
  }
  // Shift without an anchor toggles and anchors.
  SelectModeClick first = SelectModeClick::apply(listed, {}, std::nullopt, "r4", true);
  EXPECT_EQ(first.selected, (LibraryStore::IDSet{"r4"}));
  EXPECT_EQ(first.anchor, "r4");
  // An anchor that left the list makes Shift a toggle and stays.
  SelectModeClick stale = SelectModeClick::apply(listed, {"r1"}, "gone", "r1", true);
  EXPECT_TRUE(stale.selected.empty());
  EXPECT_EQ(stale.anchor, "gone");
}

TEST_F(LibraryWindowStateTest, headerAndBatchBarFollowTheState) {
  LibraryWindowState& state = open("all");
  // of() returns the values for this moment, so controls has to be assigned again after a change
  // of state.
  ListControls controls = ListControls::of(state);
  EXPECT_TRUE(controls.filterShown);
  EXPECT_EQ(controls.filterSymbol, "line.3.horizontal.decrease.circle");
  EXPECT_EQ(controls.filterHelp, "全部文章 · 全部文章");
  EXPECT_EQ(controls.selectSymbol, "checklist");
  EXPECT_EQ(controls.selectHelp, "多选文章");
  EXPECT_TRUE(controls.markReadShown);
  EXPECT_TRUE(controls.markReadEnabled);
  EXPECT_FALSE(controls.batchBarShown);

  state.setAllArticlesFilter(ArticleCollection::read);
  controls = ListControls::of(state);
  EXPECT_EQ(controls.title, "已读");
  // The filled symbol marks a filter other than "all".
  EXPECT_EQ(controls.filterSymbol, "line.3.horizontal.decrease.circle.fill");
  EXPECT_EQ(controls.filterHelp, "全部文章 · 已读");
  EXPECT_FALSE(controls.markReadEnabled) << "every listed article is read";

  // Two rows of the list's own selection show the batch bar and hide mark-list-read.
  state.setAllArticlesFilter(ArticleCollection::all);
  // Outside select mode the bar needs more than one row, because a single selected row is simply
  // the opened article.
  state.setArticleListSelection({"a1", "b1"});
  controls = ListControls::of(state);
  EXPECT_TRUE(controls.batchBarShown);
  EXPECT_FALSE(controls.markReadShown);
  EXPECT_EQ(controls.batchCount, "已选 2 篇");
  state.finishSelection();
  EXPECT_FALSE(ListControls::of(state).batchBarShown);

  // Select mode: a bar with nothing chosen, the menu off until "全选".
  state.toggleSelecting();
  controls = ListControls::of(state);
  // Select mode alone is enough for the bar, even at a count of 0; the menu also needs something
  // chosen.
  EXPECT_TRUE(controls.batchBarShown);
  EXPECT_EQ(controls.batchCount, "已选 0 篇");
  EXPECT_FALSE(controls.batchMenuEnabled);
  EXPECT_FALSE(controls.markReadShown);
  EXPECT_EQ(controls.selectSymbol, "checkmark.circle.fill");
  EXPECT_EQ(controls.selectHelp, "完成多选");
  state.selectAllListed();
  EXPECT_EQ(state.selectedArticles().size(), 4u);
  // Selecting the whole list anchors at its first row, so a following Shift click extends from a1.
  EXPECT_EQ(state.selectionAnchor(), "a1");
  EXPECT_TRUE(ListControls::of(state).batchMenuEnabled);

  for (std::optional<std::string> source : {std::optional<std::string>("unread"), std::optional<std::string>(),
                                            std::optional<std::string>(b_.id.text())}) {
    state.setSource(source);
    EXPECT_FALSE(ListControls::of(state).filterShown) << source.value_or("(none)");
  }
  // Marking a subscription's list read marks only its articles.
  state.setIsSelecting(false);
  state.setSource(b_.id.text());
  state.markListRead();
  // Index 0 is a1 of Feed A, still unread; index 2 is b1. b2 was read already, so nothing in this
  // list is left to mark.
  EXPECT_FALSE(store_->articles()[0].isRead);
  EXPECT_TRUE(store_->articles()[2].isRead);
  EXPECT_FALSE(ListControls::of(state).markReadEnabled);
}

// Raises the three causes one at a time, so each has to pause the translator without help from the
// others.
TEST_F(LibraryWindowStateTest, theTitleTranslatorPausesWhileReadingSelectingOrSwitchedOff) {
  LibraryWindowState& state = open("all");
  const int changes = notifications(LibraryWindowState::Field::paused);
  EXPECT_FALSE(state.paused());
  state.setReaderVisible(true);
  EXPECT_TRUE(state.paused());
  state.setReaderVisible(false);
  state.setIsSelecting(true);
  EXPECT_TRUE(state.paused());
  state.setIsSelecting(false);
  settings_->setTranslateTitles(false);
  EXPECT_TRUE(state.paused());
  settings_->setTranslateTitles(true);
  EXPECT_FALSE(state.paused());
  // Reader on and off, select mode on and off, titles off and on make six flips. A higher count
  // would mean an announcement without a change.
  EXPECT_EQ(count(changes), 6);
}

}  // namespace
}  // namespace vennic::test
