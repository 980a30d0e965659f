#pragma once

#include <optional>
#include <string>

#include "library/article.h"
#include "library/feed.h"

namespace vennic {

// What one article row shows, worked out without a display: the texts, which marks show, and the
// colours as roles (the row maps them to the theme's colours). Rows compare these values to redraw
// only what changed.
struct ArticleRowValues {
  std::string feedTitle;                      // the subscription's title, or "订阅文章"
  std::string title;                          // the article's own title
  std::optional<std::string> translatedTitle; // a cached translation into the interface language
  std::string dateText;                       // empty: no date line
  std::string titleLanguage;                  // Pango language of the own title
  std::string interfaceLanguage;              // of the feed line, date and translated title
  bool unreadDot = false;
  bool starred = false;
  bool readLater = false;
  // Select mode: the check mark shows, checked when selected.
  bool selecting = false;
  bool selected = false;
  // Selected while the list has the focus: accent background, accent foreground.
  bool highlighted = false;
  // Opacity of the secondary texts and marks over the primary colour.
  double secondaryOpacity = 0.55;
  // Everything above in one line for screen readers, "未读" for the dot included.
  std::string accessibleLabel;

  bool operator==(const ArticleRowValues&) const = default;

  static constexpr double kSecondaryOpacity = 0.55;
  static constexpr double kHighlightedSecondaryOpacity = 0.7;

  static ArticleRowValues make(const Article& article, const Feed* feed, std::optional<std::string> translatedTitle,
                               std::string dateText, const std::string& interfaceLanguage, bool selected,
                               bool listHasFocus, bool selecting);
};

}  // namespace vennic
