#pragma once

#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "library/app_theme.h"
#include "library/interface_language.h"
#include "library/reader_display.h"
#include "library/translation_policy.h"
#include "platform/defaults.h"

namespace vennic {

// The one settings object of the program: thirteen user settings, each kept in the user defaults
// under its own key, loaded once when the object is made and written back at every assignment.
// Used on the main thread only.
//
// Loading is forgiving: a missing, mistyped or unreadable value gives the default, and numbers are
// clamped to their ranges (only on loading: assignment writes exactly what it is given, and the
// settings window keeps its controls inside the ranges).
class AppSettings {
 public:
  enum class Setting {
    interfaceLanguage, theme, readingDisplay, fontSize, lineSpacing, serifFont, showImages,
    markReadOnOpen, translateTitles, translateBodies, refreshOnLaunch, iCloudSyncEnabled,
    defaultPolicy
  };

  static constexpr double kDefaultFontSize = 17;
  static constexpr double kMinFontSize = 14;
  static constexpr double kMaxFontSize = 26;
  static constexpr double kDefaultLineSpacing = 1.85;
  static constexpr double kMinLineSpacing = 1.4;
  static constexpr double kMaxLineSpacing = 2.2;

  // Loads every setting from `defaults`; writes nothing.
  explicit AppSettings(Defaults& defaults);
  AppSettings(const AppSettings&) = delete;
  AppSettings& operator=(const AppSettings&) = delete;

  InterfaceLanguage interfaceLanguage() const { return interfaceLanguage_; }
  AppTheme theme() const { return theme_; }
  ReaderDisplay readingDisplay() const { return readingDisplay_; }
  double fontSize() const { return fontSize_; }
  double lineSpacing() const { return lineSpacing_; }
  bool serifFont() const { return serifFont_; }
  bool showImages() const { return showImages_; }
  bool markReadOnOpen() const { return markReadOnOpen_; }
  bool translateTitles() const { return translateTitles_; }
  bool translateBodies() const { return translateBodies_; }
  bool refreshOnLaunch() const { return refreshOnLaunch_; }
  bool iCloudSyncEnabled() const { return iCloudSyncEnabled_; }
  TranslationPolicy defaultPolicy() const { return defaultPolicy_; }

  // Each assignment writes the value through at once, also when it equals the current one; only a
  // different value emits signalChanged.
  void setInterfaceLanguage(InterfaceLanguage value);
  void setTheme(AppTheme value);
  void setReadingDisplay(ReaderDisplay value);
  void setFontSize(double value);
  void setLineSpacing(double value);
  void setSerifFont(bool value);
  void setShowImages(bool value);
  void setMarkReadOnOpen(bool value);
  void setTranslateTitles(bool value);
  void setTranslateBodies(bool value);
  void setRefreshOnLaunch(bool value);
  void setICloudSyncEnabled(bool value);
  void setDefaultPolicy(TranslationPolicy value);

  // "zh-Hans" or "en": the locale of both windows and the target language of every translation.
  // The same rule that L() applies to the "interfaceLanguage" key; the preferred languages are
  // read afresh at every call.
  std::string localeIdentifier() const;
  static std::string localeIdentifierFor(InterfaceLanguage language,
                                         const std::vector<std::string>& preferredLanguages);

  // The user-defaults key a setting is stored under.
  static const char* key(Setting setting);

  // Emitted once per assignment that changed a value, after the value is stored and written.
  sigc::signal<void(Setting)> signalChanged;

 private:
  template <typename T, typename Write>
  void assign(T& field, T value, Setting setting, Write write);
  void writeEnum(Setting setting, std::string_view raw);
  void writeBool(Setting setting, bool value);

  Defaults& defaults_;
  InterfaceLanguage interfaceLanguage_;
  AppTheme theme_;
  ReaderDisplay readingDisplay_;
  double fontSize_;
  double lineSpacing_;
  bool serifFont_;
  bool showImages_;
  bool markReadOnOpen_;
  bool translateTitles_;
  bool translateBodies_;
  bool refreshOnLaunch_;
  bool iCloudSyncEnabled_;
  TranslationPolicy defaultPolicy_;
};

}  // namespace vennic
