#pragma once

#include <array>
#include <string>

namespace vennic {

// Why a translation call failed, with the language pair it was made for (the tags as the caller
// gave them), so that a message can name the languages. The user messages live with the reader,
// which has the string tables.
struct TranslationError {
  enum class Kind {
    unsupportedPair,  // no engine on this machine translates between the two languages
    notInstalled,     // the pair has an engine, but the translator or its data are missing
    timedOut,         // the translator gave no answer in time
    translatorEnded,  // the translator stopped, or answered out of bounds
    cancelled,        // the session was cancelled or ended
  };
  static constexpr std::array<Kind, 5> kAllKinds = {Kind::unsupportedPair, Kind::notInstalled, Kind::timedOut,
                                                   Kind::translatorEnded, Kind::cancelled};

  Kind kind = Kind::cancelled;
  std::string sourceLanguage;
  std::string targetLanguage;

  bool operator==(const TranslationError&) const = default;
};

}  // namespace vennic
