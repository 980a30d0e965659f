/*
 * Loads the user settings from the defaults into fields and writes each assignment back. The
 * constructor goes through loadEnum, loadNumber and loadBool, which replace unusable values
 * without touching what is stored. Every setter goes through assign, which updates the field,
 * writes the default and then emits signalChanged if the value differs. All of them find their
 * storage key through key(), so the key table and the Setting enum have to stay in step.
 */
#include "library/app_settings.h"

#include <algorithm>
#include <cmath>

#include <glib.h>

#include "library/localization.h"
#include "platform/preferred_languages.h"

namespace vennic {
namespace {

// Indexed by the numeric value of Setting, so the order here must match the enum exactly; a case
// added or moved there needs the same change here. The texts need not equal the case names:
// fontSize is stored under "readerFontSize". Changing a text makes values already stored under the
// old one unreachable.
constexpr const char* kKeys[] = {
    "interfaceLanguage", "theme",          "readingDisplay",  "readerFontSize",
    "readerLineSpacing", "serifFont",      "showImages",      "markReadOnOpen",
    "translateTitles",   "translateBodies", "refreshOnLaunch", "iCloudSyncEnabled",
    "defaultPolicy"};

// Missing text and text that fromRaw does not recognise both end in the fallback, so a value this
// build does not know behaves like no value.
template <typename E>
E loadEnum(const Defaults& defaults, AppSettings::Setting setting,
           std::optional<E> (*fromRaw)(std::string_view), E fallback) {
  // A stored number never equals a raw value, so only text can select a case.
  auto text = defaults.string(AppSettings::key(setting));
  if (!text) return fallback;
  return fromRaw(*text).value_or(fallback);
}

// A number setting: the default only when the key holds nothing at all; otherwise the value read
// as a number (0 when it is not one) and clamped. NaN has no place in a range and takes the default.
double loadNumber(const Defaults& defaults, AppSettings::Setting setting, double fallback,
                  double low, double high) {
  const char* key = AppSettings::key(setting);
  if (!defaults.contains(key)) return fallback;
  double value = 0;
  // The stored type decides how the value is read: a number as it is, a Boolean as 1 or 0, text by
  // parsing. Anything else leaves 0, which clamping then raises to the lower bound if that is
  // higher.
  if (auto number = defaults.number(key)) {
    value = *number;
  } else if (auto flag = defaults.boolean(key)) {
    value = *flag ? 1 : 0;
  } else if (auto text = defaults.string(key)) {
    constexpr const char* kSpace = " \t\n\r";
    std::string trimmed(*text);
    trimmed.erase(0, trimmed.find_first_not_of(kSpace));
    // For text of nothing but spaces the first erase already empties the string; find_last_not_of
    // then returns npos, and npos + 1 wraps to 0, a valid position even in an empty string.
    trimmed.erase(trimmed.find_last_not_of(kSpace) + 1);
    char* end = nullptr;
    double parsed = g_ascii_strtod(trimmed.c_str(), &end);
    // The whole text has to be a number: " 18 " gives 18, while "18px" stays 0 and so loads as a
    // font size of 14, the minimum, not the default 17.
    if (!trimmed.empty() && end && *end == '\0') value = parsed;
  }
  // Must come before the clamp, which would return NaN unchanged because every comparison with it
  // is false.
  if (std::isnan(value)) return fallback;
  return std::clamp(value, low, high);
}

// A Boolean setting: a stored Boolean, or a stored number 0 or 1; true in every other case.
bool loadBool(const Defaults& defaults, AppSettings::Setting setting) {
  const char* key = AppSettings::key(setting);
  if (auto flag = defaults.boolean(key)) return *flag;
  // Reached only when no Boolean is stored. A number such as 2 matches neither test and falls
  // through to true.
  if (auto number = defaults.number(key)) {
    if (*number == 0) return false;
    if (*number == 1) return true;
  }
  return true;
}

}  // namespace

// The cast is not checked, so the setting must be one of the declared cases.
const char* AppSettings::key(Setting setting) { return kKeys[static_cast<int>(setting)]; }

// Clamping affects only the fields: a stored font size of 30 loads as 26, and the stored 30
// remains until setFontSize is called. The Defaults object is kept by reference and must outlive
// this one, since every setter writes to it.
AppSettings::AppSettings(Defaults& defaults)
    : defaults_(defaults),
      interfaceLanguage_(loadEnum(defaults, Setting::interfaceLanguage, &interface_language::fromRaw,
                                  InterfaceLanguage::system)),
      theme_(loadEnum(defaults, Setting::theme, &app_theme::fromRaw, AppTheme::system)),
      readingDisplay_(loadEnum(defaults, Setting::readingDisplay, &reader_display::fromRaw,
                               ReaderDisplay::bilingual)),
      fontSize_(loadNumber(defaults, Setting::fontSize, kDefaultFontSize, kMinFontSize,
                           kMaxFontSize)),
      lineSpacing_(loadNumber(defaults, Setting::lineSpacing, kDefaultLineSpacing, kMinLineSpacing,
                              kMaxLineSpacing)),
      serifFont_(loadBool(defaults, Setting::serifFont)),
      showImages_(loadBool(defaults, Setting::showImages)),
      markReadOnOpen_(loadBool(defaults, Setting::markReadOnOpen)),
      translateTitles_(loadBool(defaults, Setting::translateTitles)),
      translateBodies_(loadBool(defaults, Setting::translateBodies)),
      refreshOnLaunch_(loadBool(defaults, Setting::refreshOnLaunch)),
      iCloudSyncEnabled_(loadBool(defaults, Setting::iCloudSyncEnabled)),
      defaultPolicy_(loadEnum(defaults, Setting::defaultPolicy, &translation_policy::fromRaw,
                              TranslationPolicy::automatic)) {}

// Shared path of all setters. The comparison has to happen before the field is overwritten. The
// signal comes last, so a handler that reads the getter or the stored default already sees the new
// value, and one that assigns the same value again causes no further emission.
template <typename T, typename Write>
void AppSettings::assign(T& field, T value, Setting setting, Write write) {
  // NaN never equals itself, so assigning it counts as a change; that is harmless.
  bool changed = !(field == value);
  field = value;
  write();
  if (changed) signalChanged.emit(setting);
}

// Enums are stored as their raw text, the form loadEnum reads back; a number here would load as
// the fallback.
void AppSettings::writeEnum(Setting setting, std::string_view raw) {
  defaults_.setString(key(setting), raw);
}

void AppSettings::writeBool(Setting setting, bool value) { defaults_.setBoolean(key(setting), value); }

void AppSettings::setInterfaceLanguage(InterfaceLanguage value) {
  assign(interfaceLanguage_, value, Setting::interfaceLanguage, [&] {
    writeEnum(Setting::interfaceLanguage, interface_language::rawValue(value));
  });
}

void AppSettings::setTheme(AppTheme value) {
  assign(theme_, value, Setting::theme,
         [&] { writeEnum(Setting::theme, app_theme::rawValue(value)); });
}

void AppSettings::setReadingDisplay(ReaderDisplay value) {
  assign(readingDisplay_, value, Setting::readingDisplay,
         [&] { writeEnum(Setting::readingDisplay, reader_display::rawValue(value)); });
}

// The value is not clamped here: 30 is used as it is for the rest of this run, but loads as 26 the
// next time.
void AppSettings::setFontSize(double value) {
  assign(fontSize_, value, Setting::fontSize,
         [&] { defaults_.setNumber(key(Setting::fontSize), value); });
}

void AppSettings::setLineSpacing(double value) {
  assign(lineSpacing_, value, Setting::lineSpacing,
         [&] { defaults_.setNumber(key(Setting::lineSpacing), value); });
}

void AppSettings::setSerifFont(bool value) {
  assign(serifFont_, value, Setting::serifFont, [&] { writeBool(Setting::serifFont, value); });
}

void AppSettings::setShowImages(bool value) {
  assign(showImages_, value, Setting::showImages, [&] { writeBool(Setting::showImages, value); });
}

void AppSettings::setMarkReadOnOpen(bool value) {
  assign(markReadOnOpen_, value, Setting::markReadOnOpen,
         [&] { writeBool(Setting::markReadOnOpen, value); });
}

void AppSettings::setTranslateTitles(bool value) {
  assign(translateTitles_, value, Setting::translateTitles,
         [&] { writeBool(Setting::translateTitles, value); });
}

void AppSettings::setTranslateBodies(bool value) {
  assign(translateBodies_, value, Setting::translateBodies,
         [&] { writeBool(Setting::translateBodies, value); });
}

void AppSettings::setRefreshOnLaunch(bool value) {
  assign(refreshOnLaunch_, value, Setting::refreshOnLaunch,
         [&] { writeBool(Setting::refreshOnLaunch, value); });
}

void AppSettings::setICloudSyncEnabled(bool value) {
  assign(iCloudSyncEnabled_, value, Setting::iCloudSyncEnabled,
         [&] { writeBool(Setting::iCloudSyncEnabled, value); });
}

void AppSettings::setDefaultPolicy(TranslationPolicy value) {
  assign(defaultPolicy_, value, Setting::defaultPolicy,
         [&] { writeEnum(Setting::defaultPolicy, translation_policy::rawValue(value)); });
}

// Uses the field rather than the stored text, so it follows setInterfaceLanguage at once.
std::string AppSettings::localeIdentifier() const {
  return localeIdentifierFor(interfaceLanguage_, PreferredLanguages::current());
}

// Static and free of settings state: the result depends only on the two arguments, so the rule can
// be applied to any language list.
std::string AppSettings::localeIdentifierFor(InterfaceLanguage language,
                                             const std::vector<std::string>& preferredLanguages) {
  // The very rule L() applies to the stored text, so interface texts and translations agree.
  return Localization::languageCode(std::string(interface_language::rawValue(language)),
                                    preferredLanguages);
}

}  // namespace vennic
