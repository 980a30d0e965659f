#pragma once

#include <memory>
#include <string_view>

#include "platform/translation_session.h"

namespace vennic {

// The machine's translator: which language pairs it can translate, and sessions for a pair.
// Main thread only.
class TranslationService {
 public:
  virtual ~TranslationService() = default;

  // Whether a session for the pair can translate at all; cheap enough to ask for every title of a
  // long list. A session for any other pair fails with unsupportedPair or notInstalled.
  virtual bool canTranslate(std::string_view sourceLanguage, std::string_view targetLanguage) const = 0;

  // A session for the pair; nothing starts before its first call.
  virtual std::unique_ptr<TranslationSession> makeSession(const TranslationConfiguration& pair) = 0;

  // The program's translator (Apertium). Lives as long as the process.
  static TranslationService& standard();
};

}  // namespace vennic
