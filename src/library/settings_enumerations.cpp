/*
 * Turns three settings enumerations into their raw texts and back, and maps the stored reader
 * display to a reading mode. Each fromRaw() searches kAllCases with the rawValue() beside it, so
 * only a case listed there can be read back. Changing a text makes values stored under the old one
 * read as none.
 */
#include "library/app_theme.h"
#include "library/interface_language.h"
#include "library/reader_display.h"
#include "library/raw_value.h"

namespace vennic {

std::string_view interface_language::rawValue(InterfaceLanguage language) {
  switch (language) {
    case InterfaceLanguage::system: return "system";
    case InterfaceLanguage::chinese: return "chinese";
    case InterfaceLanguage::english: return "english";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer. The switch
  // has no default label, so a compiler can warn when a new enumerator lacks a case.
  return "system";
}

std::optional<InterfaceLanguage> interface_language::fromRaw(std::string_view raw) {
  // The qualified function name puts this body in the scope of interface_language, so kAllCases
  // and rawValue are the ones declared there.
  return caseForRawValue(kAllCases, raw, &rawValue);
}

std::string_view app_theme::rawValue(AppTheme theme) {
  switch (theme) {
    case AppTheme::system: return "system";
    case AppTheme::light: return "light";
    case AppTheme::dark: return "dark";
  }
  return "system";
}

std::optional<AppTheme> app_theme::fromRaw(std::string_view raw) {
  return caseForRawValue(kAllCases, raw, &rawValue);
}

std::string_view reader_display::rawValue(ReaderDisplay display) {
  switch (display) {
    case ReaderDisplay::bilingual: return "bilingual";
    case ReaderDisplay::original: return "original";
    case ReaderDisplay::translated: return "translated";
  }
  // The same fallback as in readingMode(), so an out-of-range value is treated as bilingual by
  // both.
  return "bilingual";
}

std::optional<ReaderDisplay> reader_display::fromRaw(std::string_view raw) {
  return caseForRawValue(kAllCases, raw, &rawValue);
}

ReadingMode reader_display::readingMode(ReaderDisplay display) {
  switch (display) {
    case ReaderDisplay::bilingual: return ReadingMode::bilingual;
    case ReaderDisplay::original: return ReadingMode::original;
    case ReaderDisplay::translated: return ReadingMode::chinese;
  }
  return ReadingMode::bilingual;
}

}  // namespace vennic
