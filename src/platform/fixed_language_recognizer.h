#pragma once

#include "platform/language_recognizer.h"

#include <map>
#include <mutex>
#include <vector>

namespace vennic {

// A recognizer for tests: answers from a table of exact texts, and `fallback` for any other text.
// Remembers every text it was asked about, so a test can check what a caller handed in.
class FixedLanguageRecognizer final : public LanguageRecognizer {
 public:
  explicit FixedLanguageRecognizer(std::optional<std::string> fallback = std::nullopt,
                                   std::map<std::string, std::optional<std::string>, std::less<>> answers = {})
      : fallback_(std::move(fallback)), answers_(std::move(answers)) {}

  std::optional<std::string> dominantLanguage(std::string_view utf8) const override {
    std::lock_guard lock(mutex_);
    asked_.emplace_back(utf8);
    auto it = answers_.find(utf8);
    return it == answers_.end() ? fallback_ : it->second;
  }

  std::vector<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::optional<std::string> fallback_;
  std::map<std::string, std::optional<std::string>, std::less<>> answers_;
  mutable std::mutex mutex_;
  mutable std::vector<std::string> asked_;
};

}  // namespace vennic
