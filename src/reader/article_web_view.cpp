/*
 * Writes an article as one complete HTML page and sums up the page's main inputs in a key. The
 * page is a single string appended from front to back: a fixed head, rules from the settings, the
 * source name, the title and then the blocks, with the reading mode choosing between original,
 * translation or both. Plain text is escaped on its way in, while a block's own html is inserted
 * as markup. Translations are looked up by cache key, and a missing one leaves a waiting text in
 * its place.
 */
#include "reader/article_web_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "library/digest.h"
#include "library/language_routing.h"
#include "library/localization.h"

namespace vennic {
namespace {

// The page's own policy: no page script at all, images from http and https only, its one
// inline stylesheet, no base address and no form submission.
constexpr std::string_view kHead =
    "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src https: http:; "
    "style-src 'unsafe-inline'; script-src 'none'; base-uri 'none'; form-action 'none'\">"
    "<style>\n"
    ":root{color-scheme:light dark;--paper:light-dark(#fbfaf7,#1c1d1b);--ink:light-dark(#292e28,#e3e7df);"
    "--quiet:light-dark(#65705f,#a4ad9e);--green:light-dark(#355d42,#abc7a3);--line:light-dark(#daded3,#3b4137)}\n"
    "*{box-sizing:border-box}"
    "body{margin:0;background:var(--paper);color:var(--ink);font:17px/1.85 Georgia,'Songti SC',serif;"
    "overflow-wrap:anywhere}"
    "main{max-width:740px;margin:auto;padding:32px 28px 64px}"
    "h1{font-size:32px;line-height:1.25;font-weight:500}"
    "h2,h3,h4{line-height:1.4;font-weight:500}"
    "p{margin:20px 0 12px}"
    ".translation{font:16px/1.85 -apple-system,'PingFang SC',sans-serif;color:var(--green);"
    "border-left:2px solid var(--line);padding-left:14px;margin-top:0;min-height:30px}"
    ".meta{font:13px/1.6 -apple-system,sans-serif;color:var(--quiet)}"
    "img{display:block;max-width:100%;height:auto;min-height:36px}"
    "figure{margin:24px 0}"
    "pre{font:14px/1.65 ui-monospace,monospace;white-space:pre-wrap;background:light-dark(#eeeee7,#272c25);"
    "padding:14px;border-radius:8px}"
    "a{color:var(--green)}"
    "blockquote{border-left:3px solid var(--line);padding-left:16px;margin-left:0}"
    "code{font-family:ui-monospace,monospace}"
    "figcaption{color:var(--quiet);font-size:13px}"
    "@media(max-width:420px){main{padding:24px 20px 48px}h1{font-size:28px}}\n"
    ":root{color-scheme:";

// Both stacks repeat those in the fixed head. The serif setting replaces the body's family only;
// translations beside the original keep the sans stack.
constexpr std::string_view kSerifStack = "Georgia,'Songti SC',serif";
constexpr std::string_view kSansStack = "-apple-system,'PingFang SC',sans-serif";

std::string_view tagFor(std::string_view kind) {
  // Only tags from this fixed list are written, so the kind's own text never becomes markup. An
  // unknown kind, or an image without an address, becomes a paragraph.
  for (std::string_view tag : {"h1", "h2", "h3", "h4", "pre", "blockquote", "figcaption"}) {
    if (kind == tag) return tag;
  }
  return "p";
}

void appendBool(std::string& out, bool value) { out += value ? "true" : "false"; }

// What the page writer needs of every block, whichever memory serves it.
class Languages {
 public:
  explicit Languages(const std::shared_ptr<BlockLanguages>& remembered)
      : languages_(remembered ? remembered.get() : &fresh_.emplace()) {}
  BlockLanguages& get() { return *languages_; }

 private:
  // Must be declared before `languages_`: that member's initialiser may fill `fresh_`, and
  // initialising `fresh_` afterwards would empty it again.
  std::optional<BlockLanguages> fresh_;
  BlockLanguages* languages_;
};

}  // namespace

namespace page_text {

// Copies the stretches between special characters whole; `start` is the first byte not yet copied.
// For a<b it appends "a" with "&lt;", then "b" after the loop. An apostrophe passes unchanged, so
// attribute values must stand in double quotes, as they do in document().
void appendEscaped(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view replacement;
    switch (text[i]) {
      case '&': replacement = "&amp;"; break;
      case '<': replacement = "&lt;"; break;
      case '>': replacement = "&gt;"; break;
      case '"': replacement = "&quot;"; break;
      // Continues the for loop, skipping the append below.
      default: continue;
    }
    out.append(text, start, i - start).append(replacement);
    start = i + 1;
  }
  out.append(text, start, std::string_view::npos);
}

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text);
  return out;
}

std::string number(double value) {
  char buffer[64];
  const double magnitude = std::fabs(value);
  // Plain digits in the usual range, an exponent for very large and very small values.
  const bool exponent = std::isfinite(value) && value != 0 && (magnitude >= 1e16 || magnitude < 1e-4);
  // std::to_chars ignores the locale, so the decimal mark is a point, as CSS requires, and gives
  // the shortest digits that read back to the same value.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buffer, error == std::errc() ? end : buffer);
  // Whole numbers get a fraction: 17 becomes "17.0", while 1.85 and 1e+16 stay as they are.
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace page_text

// Null when there is no lookup function or, by its answer, no cached text; the caller then writes
// the waiting text.
const std::string* ArticleWebView::translation(const ContentBlock& block) const {
  if (!translations) return nullptr;
  return translations(block.cacheKey(sourceLanguage, settings.localeIdentifier));
}

std::string ArticleWebView::pageKey() const {
  std::string key = article.id;
  // The article's html is hashed only when no digest was supplied.
  key += htmlDigest.empty() ? digest(article.html) : htmlDigest;
  key += reading_mode::rawValue(mode);
  appendBool(key, showsTranslation);
  // The bars keep neighbouring values apart; size 17 and spacing 1.85 read "17.0|1.85|".
  // Translated texts are not part of the key, so their arrival alone does not change it.
  key += '|';
  key += page_text::number(settings.fontSize);
  key += '|';
  key += page_text::number(settings.lineSpacing);
  key += '|';
  appendBool(key, settings.serifFont);
  key += '|';
  appendBool(key, settings.showImages);
  key += '|';
  key += colorSchemeName(colorScheme);
  key += '|';
  key += settings.localeIdentifier;
  return key;
}

std::string ArticleWebView::document() const {
  using page_text::appendEscaped;
  const std::string& target = settings.localeIdentifier;
  Languages memory(languages);
  // A reference into `memory`, or into the shared object behind it, so `memory` has to stay in
  // scope until the page is finished.
  BlockLanguages& blockLanguages = memory.get();
  // Escaped once, since it may be repeated for many blocks.
  const std::string pendingText = page_text::escaped(L("等待译文…"));

  std::size_t estimate = kHead.size() + 1024 + sourceName.size() + article.title.size();
  for (const ContentBlock& block : blocks) estimate += block.html.size() + block.text.size() + 96;
  std::string page;
  page.reserve(estimate);

  // 1–3: the fixed head, the appearance and the settings rules.
  page += kHead;
  // Completes the :root rule the head leaves open. Coming later, it overrides the head's "light
  // dark", and the light-dark() colours follow it.
  page += colorSchemeName(colorScheme);
  page += "}\n";
  page += "body{font-size:";
  page += page_text::number(settings.fontSize);
  page += "px;line-height:";
  page += page_text::number(settings.lineSpacing);
  page += ";font-family:";
  page += settings.serifFont ? kSerifStack : kSansStack;
  page += "}\n.translation{font-size:";
  // One pixel below the body size but not under 14: 17 gives 16, and 14 stays 14.
  page += page_text::number(std::max(settings.fontSize - 1, 14.0));
  page += "px;line-height:";
  page += page_text::number(settings.lineSpacing);
  page += "}\nimg,figure{display:";
  // Image blocks are left out below when images are off; this rule also hides images inside the
  // html of text blocks.
  page += settings.showImages ? "block" : "none";
  // Bilingual pages contain this element even without a translated title, and the rule hides it
  // then. Nothing, not even a space, may be written between its tags in that case.
  page += "}\n#translated-title:empty{display:none}\n";

  // 4: the body and the meta line.
  page += "</style></head><body class=\"";
  page += mode == ReadingMode::chinese ? "translated-only" : "standard";
  page += "\"><main><div class=\"meta\">";
  appendEscaped(page, sourceName);
  page += "</div>";

  // 5: the title.
  const auto originalTitle = [&] {
    page += "<h1 id=\"original-title\">";
    appendEscaped(page, article.title);
    page += "</h1>";
  };
  switch (mode) {
    case ReadingMode::bilingual:
      originalTitle();
      page += "<p id=\"translated-title\" class=\"translation\">";
      if (translatedTitle) appendEscaped(page, *translatedTitle);
      page += "</p>";
      break;
    case ReadingMode::original:
      originalTitle();
      break;
    case ReadingMode::chinese: {
      std::optional<std::string> source =
          LanguageRouting::titleSource(article.title, target, blockLanguages.recognizer());
      // With the original not shown beside it, the heading must carry some text: the translation,
      // the waiting text, or the original when the title needs no translating.
      if (source && !LanguageRouting::matches(std::string_view(*source), target)) {
        page += "<h1 id=\"translated-title\">";
        if (translatedTitle) {
          appendEscaped(page, *translatedTitle);
        } else {
          page += pendingText;
        }
        page += "</h1>";
      } else {
        originalTitle();
      }
      break;
    }
  }

  // 6: the blocks.
  for (const ContentBlock& block : blocks) {
    if (block.kind == "image" && block.imageURL) {
      if (!settings.showImages) continue;
      page += "<figure data-reader-id=\"";
      appendEscaped(page, block.id);
      page += "\"><img loading=\"lazy\" src=\"";
      appendEscaped(page, *block.imageURL);
      page += "\" alt=\"";
      appendEscaped(page, block.text);
      page += "\"></figure>";
      continue;
    }
    const std::string_view tag = tagFor(block.kind);
    const auto ownElement = [&] {
      page.append("<").append(tag).append(" class=\"article-text\">");
      // The block's html goes in as it stands; escaping it would show its tags as text.
      page += block.html.view();
      page.append("</").append(tag).append(">");
    };
    const auto translatedText = [&] {
      if (const std::string* text = translation(block)) {
        appendEscaped(page, *text);
      } else {
        page += pendingText;
      }
    };
    page += "<section data-reader-id=\"";
    appendEscaped(page, block.id);
    page += "\">";
    switch (mode) {
      case ReadingMode::bilingual:
        ownElement();
        // Two conditions: translations are wanted on this page, and this block is not one that can
        // do without, such as text already in the target language.
        if (showsTranslation && blockLanguages.needsTranslation(block, target)) {
          page += "<p id=\"t-";
          appendEscaped(page, block.id);
          page += "\" class=\"translation\">";
          translatedText();
          page += "</p>";
        }
        break;
      case ReadingMode::original:
        ownElement();
        break;
      case ReadingMode::chinese:
        // `showsTranslation` is not consulted here, because this mode puts the translation in the
        // original's place. The original's tag is kept, so a heading stays a heading.
        if (blockLanguages.needsTranslation(block, target)) {
          page.append("<").append(tag).append(" id=\"t-");
          appendEscaped(page, block.id);
          page += "\" class=\"article-text\">";
          translatedText();
          page.append("</").append(tag).append(">");
        } else {
          ownElement();
        }
        break;
    }
    page += "</section>";
  }

  page += "</main></body></html>";
  return page;
}

}  // namespace vennic
