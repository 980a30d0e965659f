/*
 * Builds a filled-in page value for tests that render an article. The blocks, title and source
 * name contain quotes, ampersands and angle brackets, so missing escaping shows up in the page.
 * The value looks up translations through the fixture, which must therefore stay alive and in
 * place as long as the value is used.
 */
#pragma once

#include <map>
#include <memory>
#include <string>

#include "library/content_block.h"
#include "platform/fixed_language_recognizer.h"
#include "reader/article_web_view.h"

namespace vennic::testing {

// A small article in English with one Chinese paragraph, an image, code and a list item, and
// a translation cache that holds the first paragraph only.
struct PageFixture {
  FixedLanguageRecognizer recognizer{
      "en", {{"这一段已经是中文。", "zh-Hans"}, {"A <b> & \"quoted\" title", "en"}}};
  // The transparent comparison lets find() take a string_view without building a string.
  std::map<std::string, std::string, std::less<>> translations;

  std::vector<ContentBlock> blocks() const {
    return {
        {"b0", "h2", "Why it matters", SharedText("Why it <em>matters</em>"), std::nullopt},
        {"b1", "p", "The first paragraph.", SharedText("The <a href=\"https://example.com/a?x=1&amp;y=2\">first</a> paragraph."), std::nullopt},
        {"b2", "p", "这一段已经是中文。", SharedText("这一段已经是中文。"), std::nullopt},
        {"b3", "image", "A \"cat\" & a dog", SharedText(""), std::string("https://img.example.com/cat.jpg?w=1&h=2")},
        {"b4", "pre", "int main() { return 0; }", SharedText("int main() { return 0; }"), std::nullopt},
        {"b5", "li", "A list item.", SharedText("A list item."), std::nullopt},
    };
  }

  static Article article() {
    return Article{"article-1", *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), "A <b> & \"quoted\" title",
                   std::nullopt, std::nullopt, SharedText("<p>source</p>")};
  }

  ArticleWebView value(ReadingMode mode) {
    ArticleWebView value{.article = article()};
    value.blocks = blocks();
    // Stored for block b1. A second call writes the same entry again.
    translations[value.blocks[1].cacheKey("en", "zh-Hans")] = "第一段<译文>。";
    // A null pointer means no translation. Map entries keep their place when others are added, so
    // a returned pointer stays good until its entry is erased.
    value.translations = [this](std::string_view key) -> const std::string* {
      auto found = translations.find(key);
      return found == translations.end() ? nullptr : &found->second;
    };
    value.mode = mode;
    value.showsTranslation = true;
    value.sourceName = "Example & Co";
    value.sourceLanguage = "en";
    value.translatedTitle = "一个 <b> 标题";
    value.languages = std::make_shared<BlockLanguages>(recognizer);
    return value;
  }
};

}  // namespace vennic::testing
