/*
 * Chooses a row's swipe buttons from the article's flags, so that the read, read-later and star
 * buttons offer the opposite of the present state.
 */
#include "library_window/swipe_actions.h"

namespace vennic {

using Operation = ArticleActionEntry::Operation;

SwipeAction SwipeActions::leading(const Article& article) {
  if (article.isRead) return {{"未读", "circle", Operation::setUnread}, SwipeAction::Tint::green};
  return {{"已读", "checkmark.circle", Operation::setRead}, SwipeAction::Tint::green};
}

std::vector<SwipeAction> SwipeActions::trailing(const Article& article) {
  // Both toggles keep one operation and vary only text and symbol. RowSlide's trailing width
  // allows for exactly three buttons.
  return {
      {{"删除文章", "trash", Operation::requestDeletion, true}, SwipeAction::Tint::red},
      {article.isReadLater ? ArticleActionEntry{"移出稍后读", "bookmark.slash", Operation::toggleReadLater}
                           : ArticleActionEntry{"稍后读", "bookmark", Operation::toggleReadLater},
       SwipeAction::Tint::blue},
      {article.isStarred ? ArticleActionEntry{"取消收藏", "star.slash", Operation::toggleStar}
                         : ArticleActionEntry{"收藏", "star", Operation::toggleStar},
       SwipeAction::Tint::orange},
  };
}

}  // namespace vennic
