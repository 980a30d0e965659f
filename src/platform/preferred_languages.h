#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vennic {

// The user's preferred languages, most preferred first, as language tags ("zh-Hant-TW", "en").
// Linux has no list of its own: it comes from the locale variables through g_get_language_names()
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), with encodings and modifiers dropped and "C"/"POSIX" left out.
class PreferredLanguages {
 public:
  PreferredLanguages() = delete;

  // The override when one is set, else the locale's list. Safe from any thread.
  static std::vector<std::string> current();
  // Turns GLib's locale names ("zh_TW.UTF-8", "zh_TW", "zh", "C") into tags, keeping order, once each.
  static std::vector<std::string> fromLocaleNames(const char* const* names);

  // For tests: while an Override lives, current() gives its list.
  class Override {
   public:
    explicit Override(std::vector<std::string> languages);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

   private:
    std::optional<std::vector<std::string>> previous_;
  };
};

}  // namespace vennic
