/*
 * Remembers, per target language and title, the source language and cache key, so that a repeated
 * title is not recognized again. Both title() overloads fall back on remembered(); the one with a
 * position first tries the entry last used there.
 */
#include "reader/title_languages.h"

#include "library/language_routing.h"
#include "reader/translation_planning.h"

namespace vennic {

TitleLanguages::TitleLanguages(const LanguageRecognizer& recognizer) : recognizer_(&recognizer) {}

TitleLanguages::Title& TitleLanguages::title(const std::string& title,
                                                               std::string_view targetLanguage) {
  return *remembered(title, targetLanguage).second;
}

TitleLanguages::Title& TitleLanguages::title(std::size_t position, const std::string& title,
                                                               std::string_view targetLanguage) {
  // The title is compared too, since another one may now stand at this position.
  if (lastTitles_ != nullptr && lastTarget_ == targetLanguage && position < lastListing_.size() &&
      lastListing_[position].second != nullptr && *lastListing_[position].first == title) {
    return *lastListing_[position].second;
  }
  const std::pair<const std::string*, Title*> entry = remembered(title, targetLanguage);
  if (position >= lastListing_.size()) lastListing_.resize(position + 1, {nullptr, nullptr});
  lastListing_[position] = entry;
  return *entry.second;
}

std::pair<const std::string*, TitleLanguages::Title*> TitleLanguages::remembered(
    const std::string& title, std::string_view targetLanguage) {
  if (lastTitles_ == nullptr || lastTarget_ != targetLanguage) {
    lastTitles_ = &titles_[std::string(targetLanguage)];
    lastTarget_ = targetLanguage;
    // These entries belong to the previous target language.
    lastListing_.clear();
  }
  auto& byTitle = *lastTitles_;
  auto it = byTitle.find(title);
  if (it == byTitle.end()) {
    Title made;
    made.sourceLanguage = LanguageRouting::titleSource(title, targetLanguage, *recognizer_);
    // A title without a source language is stored as well, with no key made for it.
    if (made.sourceLanguage) {
      made.cacheKey = TranslationPlanning::titleCacheKey(title, *made.sourceLanguage, targetLanguage);
    }
    ++titleCount_;
    it = byTitle.emplace(title, std::move(made)).first;
  }
  // lastListing_ keeps these pointers across later insertions, so the maps must not move their
  // entries.
  return {&it->first, &it->second};
}

void TitleLanguages::trim() {
  if (titleCount_ <= kMostEntries) return;
  // Ends every reference title() has returned, so callers must not hold one across trim().
  titles_.clear();
  titleCount_ = 0;
  lastTitles_ = nullptr;
  lastListing_.clear();
}

}  // namespace vennic
