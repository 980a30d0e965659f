/*
 * Works out what the reader's header and deletion question say from the model's state, and changes
 * nothing itself. ReaderScreen asks again at every refresh and copies the answers into widgets, so
 * a text or symbol is only as fresh as the last call. Its picker relies on modeLabels() and
 * modeIndex() both following kAllCases.
 */
#include "reader/reader_actions.h"

#include <algorithm>

#include "library/localization.h"
#include "reader/reader_screen_model.h"

namespace vennic {

std::vector<ReaderAction> ReaderActions::describe(const ReaderScreenModel& model, bool fullWindowReading) {
  // The flags are the store's: they follow changes made in the list, the menus or a sync.
  const Article& current = model.currentArticle();
  using Kind = ReaderAction::Kind;
  std::vector<ReaderAction> actions;
  actions.push_back({Kind::star, true, L("收藏文章"), current.isStarred ? "star.fill" : "star", L("收藏文章")});
  const std::string later = current.isReadLater ? L("移出稍后读") : L("加入稍后读");
  actions.push_back({Kind::readLater, true, later, current.isReadLater ? "bookmark.fill" : "bookmark", later});
  const std::string read = current.isRead ? L("标为未读") : L("标为已读");
  actions.push_back({Kind::read, true, read, current.isRead ? "checkmark.circle.fill" : "checkmark.circle", read});
  actions.push_back({Kind::remove, true, L("删除文章"), "trash", L("删除文章及本地内容")});
  // Without a web address the entry stays in the list with `shown` false, which is how the screen
  // learns to hide the button.
  actions.push_back({Kind::browser, model.browserURL().has_value(), L("打开原网页"), "safari", L("打开原网页")});
  const std::string full = fullWindowReading ? L("退出全窗口阅读") : L("全窗口阅读");
  actions.push_back({Kind::fullWindow, true, full,
                     fullWindowReading ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right",
                     full});
  return actions;
}

std::vector<std::string> ReaderActions::modeLabels() {
  std::vector<std::string> labels;
  for (ReadingMode mode : reading_mode::kAllCases) labels.push_back(L(reading_mode::rawValue(mode)));
  return labels;
}

// A mode missing from kAllCases would give its size, one past the last entry.
std::size_t ReaderActions::modeIndex(ReadingMode mode) {
  const auto& modes = reading_mode::kAllCases;
  return static_cast<std::size_t>(std::find(modes.begin(), modes.end(), mode) - modes.begin());
}

AlertContent ReaderActions::deletionAlert() {
  AlertContent content;
  // The count goes in after the lookup: the placeholder stands in every language's text.
  content.heading = L("删除 %d 篇文章？");
  // The two characters of "%d" give way to "1": "删除 %d 篇文章？" reads "删除 1 篇文章？". A text without the
  // placeholder stays as it is.
  if (auto at = content.heading.find("%d"); at != std::string::npos) content.heading.replace(at, 2, "1");
  content.body = L("将清除文章和不再使用的译文，刷新订阅不会重新添加。此操作无法撤销。");
  content.responses = {{kDelete, L("删除文章"), true}, {kCancel, L("取消")}};
  content.defaultResponse = kCancel;
  content.closeResponse = kCancel;
  return content;
}

}  // namespace vennic
