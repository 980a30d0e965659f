/*
 * Builds a title's cache key from its text and both languages.
 */
#include "reader/title_job.h"

#include "reader/translation_planning.h"

namespace vennic {

std::string TitleJob::cacheKey() const {
  return TranslationPlanning::titleCacheKey(article.title, sourceLanguage, targetLanguage);
}

}  // namespace vennic
