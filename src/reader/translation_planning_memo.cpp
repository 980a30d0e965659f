/*
 * Remembers the outcome of language recognition and title routing, so that planning again for the
 * same text is a lookup. Titles are kept per target language, and both title overloads end in
 * remembered(), which fills a missing entry. The overload with a position first tries a listing of
 * pointers for the current target, which spares the lookup when a list is walked again. trim()
 * empties everything at once, so references handed out earlier end there.
 */
#include "reader/translation_planning_memo.h"

#include "library/language_routing.h"
#include "reader/translation_planning.h"
#include "platform/text_cut.h"

namespace vennic {

TranslationPlanningMemo::TranslationPlanningMemo(const LanguageRecognizer& recognizer) : recognizer_(&recognizer) {}

const std::optional<std::string>& TranslationPlanningMemo::blockLanguage(const std::string& text) {
  auto it = blocks_.find(text);
  // A text with no recognized language is stored too, as an empty optional, so the recognizer is
  // not asked about it again.
  if (it != blocks_.end()) return it->second;
  std::optional<std::string> language =
      recognizer_->dominantLanguage(prefixOfGraphemes(text, LanguageRouting::kRecognizedCharacters));
  return blocks_.emplace(text, std::move(language)).first->second;
}

TranslationPlanningMemo::Title& TranslationPlanningMemo::title(const std::string& title,
                                                               std::string_view targetLanguage) {
  return *remembered(title, targetLanguage).second;
}

TranslationPlanningMemo::Title& TranslationPlanningMemo::title(std::size_t position, const std::string& title,
                                                               std::string_view targetLanguage) {
  // The title is compared as well as the position, since a list that gained or lost a row has
  // other titles at the same positions.
  if (lastTitles_ != nullptr && lastTarget_ == targetLanguage && position < lastListing_.size() &&
      lastListing_[position].second != nullptr && *lastListing_[position].first == title) {
    return *lastListing_[position].second;
  }
  // This must come before the resize: a change of target clears the listing inside remembered().
  const std::pair<const std::string*, Title*> entry = remembered(title, targetLanguage);
  if (position >= lastListing_.size()) lastListing_.resize(position + 1, {nullptr, nullptr});
  lastListing_[position] = entry;
  return *entry.second;
}

std::pair<const std::string*, TranslationPlanningMemo::Title*> TranslationPlanningMemo::remembered(
    const std::string& title, std::string_view targetLanguage) {
  if (lastTitles_ == nullptr || lastTarget_ != targetLanguage) {
    lastTitles_ = &titles_[std::string(targetLanguage)];
    lastTarget_ = targetLanguage;
    lastListing_.clear();
  }
  auto& byTitle = *lastTitles_;
  auto it = byTitle.find(title);
  if (it == byTitle.end()) {
    Title made;
    made.sourceLanguage = LanguageRouting::titleSource(title, targetLanguage, *recognizer_);
    if (made.sourceLanguage) {
      made.cacheKey = TranslationPlanning::titleCacheKey(title, *made.sourceLanguage, targetLanguage);
    }
    ++titleCount_;
    it = byTitle.emplace(title, std::move(made)).first;
  }
  return {&it->first, &it->second};
}

void TranslationPlanningMemo::trim() {
  if (blocks_.size() + titleCount_ <= kMostEntries) return;
  blocks_.clear();
  titles_.clear();
  titleCount_ = 0;
  // This points into the map just emptied; null makes the next call look its target up again.
  lastTitles_ = nullptr;
  lastListing_.clear();
}

}  // namespace vennic
