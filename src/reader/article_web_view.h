#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/article.h"
#include "library/content_block.h"
#include "library/reading_mode.h"
#include "library/reading_progress.h"
#include "reader/block_languages.h"
#include "reader/color_scheme.h"
#include "reader/page_settings.h"

namespace vennic {

// The translation cache as the page reads it: the text stored under a cache key, or null.
using TranslationLookup = std::function<const std::string*(std::string_view key)>;

// What the reader page shows: one prepared article with everything its page is built from. The
// reader screen makes a new value at every change and hands it to the web view's coordinator,
// which reloads the page only when pageKey() changes and otherwise fills in new translations.
struct ArticleWebView {
  Article article;
  std::string htmlDigest{};  // digest(article.html); worked out from the html when left empty
  std::vector<ContentBlock> blocks{};
  TranslationLookup translations{};  // none: nothing is translated yet
  ReadingMode mode = ReadingMode::bilingual;
  bool showsTranslation = false;  // bilingual mode: whether translation paragraphs are written
  std::string sourceName{};         // the meta line
  std::string sourceLanguage{};     // the source language of the cache keys
  std::optional<std::string> translatedTitle{};
  ReadingProgress progress{};  // restored when the page is first loaded
  std::function<void(const ReadingProgress&)> onProgress{};  // every position the page reports
  PageSettings settings{};
  ColorScheme colorScheme = ColorScheme::light;
  // The blocks' remembered languages; null recognises every block afresh with the program's
  // recognizer.
  std::shared_ptr<BlockLanguages> languages{};

  // The whole page. A pure function of the fields above (the languages only save work).
  std::string document() const;

  // Which page document() builds, as far as a reload is needed to show it: the article, its
  // mode and typography, the appearance and the target language. Blocks, translations, the
  // title's translation, the meta line and the position are not part of it: a change of them
  // alone is filled into the loaded page.
  std::string pageKey() const;

  // The cached translation of a text block, keyed with this value's source and target.
  const std::string* translation(const ContentBlock& block) const;
};

// Helpers the page writer and the coordinator share.
namespace page_text {
// "&" first, then "<", ">" and the double quotation mark; apostrophes stay.
void appendEscaped(std::string& out, std::string_view text);
std::string escaped(std::string_view text);
// The shortest text that reads back as the same double, with a point (17 → "17.0").
std::string number(double value);
}  // namespace page_text

}  // namespace vennic
