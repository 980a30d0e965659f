/*
 * Derives a fresh snapshot of the texts, symbols and flags of the list header and batch bar from
 * the window state, which it only reads, so a later state change needs a new call.
 */
#include "library_window/list_controls.h"

#include "library/localization.h"
#include "library_window/library_window_state.h"
#include "library_window/window_texts.h"

namespace vennic {

ListControls ListControls::of(const LibraryWindowState& state) {
  ListControls controls;
  controls.title = state.listTitle();
  controls.filterShown = state.source() && *state.source() == "all";
  const ArticleCollection filter = state.allArticlesFilter();
  controls.filterSymbol = filter == ArticleCollection::all ? "line.3.horizontal.decrease.circle"
                                                           : "line.3.horizontal.decrease.circle.fill";
  controls.filterHelp = L("全部文章") + " · " + article_collection::title(filter);
  controls.selectSymbol = state.isSelecting() ? "checkmark.circle.fill" : "checklist";
  controls.selectHelp = state.isSelecting() ? L("完成多选") : L("多选文章");

  const std::size_t selected = state.selectedArticles().size();
  // Exact opposite of batchBarShown below: with one article selected outside select mode this is
  // true, with two the batch bar takes over.
  controls.markReadShown = !state.isSelecting() && selected <= 1;
  // Stops at the first unread row; an empty list leaves the button disabled.
  for (std::size_t row = 0; row < state.visibleCount() && !controls.markReadEnabled; ++row) {
    if (!state.visibleArticle(row).isRead) controls.markReadEnabled = true;
  }
  controls.markReadHelp = L("将当前列表标为已读");

  controls.batchBarShown = state.isSelecting() || selected >= 2;
  controls.batchCount = WindowTexts::fill(L("已选 %d 篇"), "%d", std::to_string(selected));
  controls.batchMenuEnabled = selected > 0;
  return controls;
}

}  // namespace vennic
