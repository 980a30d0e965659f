#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "library/article.h"
#include "library/content_block.h"
#include "library/feed.h"
#include "library/library_file.h"
#include "platform/language_recognizer.h"
#include "reader/title_job.h"
#include "reader/block_languages.h"
#include "reader/title_languages.h"

namespace vennic {

// Which texts still have to go to the translator: the paragraphs of one article for the reader's
// run, and the listed titles for the title queue. Both leave out text already in the target
// language, text whose translation is cached, and every repetition of a text already planned, so
// each distinct text is asked for once. Pure functions of their arguments: the remembered
// languages only save recognitions and digests, and the recognizer is theirs.
class TranslationPlanning {
 public:
  TranslationPlanning() = delete;

  using Cache = LibraryFile::TranslationMap;

  // The blocks to send, in reading order: text blocks whose own language does not match the
  // target (an undetermined one stays in), whose translation under the article's language is not
  // cached, first occurrence of each text only. Empty when the article's language matches the
  // target.
  static std::vector<ContentBlock> body(const std::vector<ContentBlock>& blocks, std::string_view sourceLanguage,
                                        const Cache& cache, std::string_view targetLanguage,
                                        BlockLanguages& languages);
  static std::vector<ContentBlock> body(const std::vector<ContentBlock>& blocks, std::string_view sourceLanguage,
                                        const Cache& cache, std::string_view targetLanguage,
                                        const LanguageRecognizer& recognizer = LanguageRecognizer::standard());

  // One job per listed title to translate, in list order: the article's subscription exists and
  // its policy allows the title's language (`automatic`: English or Chinese only; `always`: any;
  // `disabled`: none), the language does not match the target, the translation is not cached, and
  // no earlier job has the same title in the same language.
  static std::vector<TitleJob> titles(const std::vector<Article>& articles, const std::vector<Feed>& feeds,
                                      const Cache& cache, std::string_view targetLanguage,
                                      TitleLanguages& languages);
  static std::vector<TitleJob> titles(const std::vector<Article>& articles, const std::vector<Feed>& feeds,
                                      const Cache& cache, std::string_view targetLanguage,
                                      const LanguageRecognizer& recognizer = LanguageRecognizer::standard());

  // The title cache key: the cache key of a block with id "title", kind "h1" and the title,
  // untrimmed, as its text.
  static std::string titleCacheKey(std::string_view title, std::string_view sourceLanguage,
                                   std::string_view targetLanguage);
};

}  // namespace vennic
