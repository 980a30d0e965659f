/*
 * Turns an article, its feed and the state of the list into the plain values a row shows. The
 * texts and flags are filled in first, because the screen-reader label is then put together from
 * those finished values.
 */
#include "library_window/article_row_values.h"

#include "library/localization.h"
#include "widgets/typography.h"

namespace vennic {

ArticleRowValues ArticleRowValues::make(const Article& article, const Feed* feed,
                                        std::optional<std::string> translatedTitle, std::string dateText,
                                        const std::string& interfaceLanguage, bool selected, bool listHasFocus,
                                        bool selecting) {
  ArticleRowValues values;
  values.feedTitle = feed ? feed->title : L("订阅文章");
  values.title = article.title;
  values.translatedTitle = std::move(translatedTitle);
  // An article without a date drops the caller's text whatever it holds, which removes the date
  // from both the drawn row and the label.
  values.dateText = article.date ? std::move(dateText) : std::string();
  values.titleLanguage = Typography::languageOfText(article.title, interfaceLanguage);
  values.interfaceLanguage = interfaceLanguage;
  values.unreadDot = !article.isRead;
  values.starred = article.isStarred;
  values.readLater = article.isReadLater;
  values.selecting = selecting;
  values.selected = selected;
  values.highlighted = selected && listHasFocus;
  values.secondaryOpacity = values.highlighted ? kHighlightedSecondaryOpacity : kSecondaryOpacity;

  std::string label;
  // Empty parts are skipped together with their separator: feed "News" and title "Hello" without a
  // date give "News, Hello", with no trailing comma.
  auto add = [&label](const std::string& part) {
    if (part.empty()) return;
    if (!label.empty()) label += ", ";
    label += part;
  };
  if (values.unreadDot) add(L("未读"));
  add(values.feedTitle);
  if (values.starred) add(L("收藏"));
  if (values.readLater) add(L("稍后读"));
  if (values.translatedTitle) add(*values.translatedTitle);
  add(values.title);
  add(values.dateText);
  values.accessibleLabel = std::move(label);
  return values;
}

}  // namespace vennic
