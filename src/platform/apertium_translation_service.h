#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/apertium_pipeline.h"
#include "platform/translation_service.h"

namespace vennic {

// The on-device translator: Apertium, with one persistent pipeline per session, run from the
// pair's mode file. Debian ships engines from eight languages into English and none into or out
// of Chinese; every other pair is unsupported. Text reaches the translator only on its standard
// input; the pair picks a mode file from a fixed table, never from input.
class ApertiumTranslationService final : public TranslationService {
 public:
  struct Options {
    // Where the installed pairs' mode files are (`apertium -l` lists them).
    std::string modesDirectory = "/usr/share/apertium/modes";
    // How long one request may wait for its answer: measured 26,000 words a second on one long
    // request and 6-12 ms a paragraph, so this is generous.
    std::function<std::chrono::milliseconds(std::size_t words)> timeout = [](std::size_t words) {
      return std::chrono::milliseconds(10'000 + words);
    };
    // More than this without a NUL is no answer but a runaway translator.
    std::size_t answerLimit = 16 * 1024 * 1024;
    // How long an idle pipeline may take to end once its session has ended, before it is killed.
    std::chrono::milliseconds exitGrace{300};
  };

  ApertiumTranslationService();
  explicit ApertiumTranslationService(Options options);

  // The pair has an engine and its mode file is installed (looked at again after a few seconds,
  // so that a pair installed while the program runs is found).
  bool canTranslate(std::string_view sourceLanguage, std::string_view targetLanguage) const override;
  std::unique_ptr<TranslationSession> makeSession(const TranslationConfiguration& pair) override;

  // The mode of the engine for a pair ("spa-eng" for "es" into "en"), none when there is none.
  // Tags compare by their first piece, exactly.
  static std::optional<std::string_view> modeName(std::string_view sourceLanguage, std::string_view targetLanguage);

 private:
  std::string modeFile(std::string_view mode) const;

  Options options_;
  struct Installed {
    bool present = false;
    std::chrono::steady_clock::time_point checked;
  };
  mutable std::map<std::string, Installed, std::less<>> installed_;
};

}  // namespace vennic
