#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/language_recognizer.h"

namespace vennic {

// The source language and title cache key of every title planned, per target, so that planning
// the same listing again (the title queue plans after every stored title) costs lookups instead of
// recognitions and digests. The answers are exactly the title rule's: remembering changes no plan.
// One lives with the title queue; BlockLanguages does the same for an article's blocks. Main
// thread only.
class TitleLanguages {
 public:
  explicit TitleLanguages(const LanguageRecognizer& recognizer = LanguageRecognizer::standard());
  TitleLanguages(const TitleLanguages&) = delete;
  TitleLanguages& operator=(const TitleLanguages&) = delete;

  const LanguageRecognizer& recognizer() const { return *recognizer_; }

  // A title's source language for a target (LanguageRouting::titleSource) and, when it has one,
  // its title cache key for that pair.
  struct Title {
    std::optional<std::string> sourceLanguage;
    std::string cacheKey;  // empty without a source language
    // The plan that last took this title: one entry is one key, so a second article with the same
    // title in the same plan is a repetition without a set of keys to look it up in.
    std::uint64_t takenInPlan = 0;
  };
  Title& title(const std::string& title, std::string_view targetLanguage);
  // The same for the title at `position` of a listing: a listing planned again mostly holds the
  // same titles in the same places, which one comparison confirms without a look-up.
  Title& title(std::size_t position, const std::string& title, std::string_view targetLanguage);

  // A number for each new plan, for Title::takenInPlan.
  std::uint64_t startPlan() { return ++plans_; }

  // Forgets everything once it holds more than a generous bound, so titles that left the library do
  // not pile up. Call it only between plans: entries handed out before stay valid until then.
  void trim();

 private:
  static constexpr std::size_t kMostEntries = 200'000;

  // As TextHash, but not noexcept: libstdc++ then keeps each entry's hash beside it, so a look-up
  // compares hashes before it compares whole titles, and rehashing never hashes a title again.
  struct CachedTextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  template <typename V>
  using TextMap = std::unordered_map<std::string, V, CachedTextHash, std::equal_to<>>;

  // The entry of a title for a target, made when it is new, with the remembered title's text.
  std::pair<const std::string*, Title*> remembered(const std::string& title, std::string_view targetLanguage);

  const LanguageRecognizer* recognizer_;
  TextMap<TextMap<Title>> titles_;  // by target, then by title
  std::size_t titleCount_ = 0;
  // The titles of the last target asked for: a plan asks for one target thousands of times.
  std::string lastTarget_;
  TextMap<Title>* lastTitles_ = nullptr;
  // By position in the last listing planned for lastTarget_: the remembered title and its entry.
  std::vector<std::pair<const std::string*, Title*>> lastListing_;
  std::uint64_t plans_ = 0;
};

}  // namespace vennic
