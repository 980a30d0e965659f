/*
 * Turns settings values into the texts and row visibility that the window shows, without touching
 * a widget. Counts, sizes and times take a locale identifier, which becomes an ICU locale for
 * ICU's formatters, while the two slider labels are made without ICU. Nothing is kept between
 * calls.
 */
#include "settings_window/settings_presentation.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include "library/localization.h"

namespace vennic {
namespace {

// A tag that ICU rejects falls back to English, so a bad identifier still gives formatted text.
icu::Locale icuLocale(const std::string& localeIdentifier) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(localeIdentifier, status);
  return U_FAILURE(status) ? icu::Locale::getEnglish() : locale;
}

std::string utf8(const icu::UnicodeString& text) {
  std::string result;
  text.toUTF8String(result);
  return result;
}

// `value` with between `minDigits` and `maxDigits` fraction digits in the locale's number format.
std::string formatDecimal(double value, int minDigits, int maxDigits,
                          const std::string& localeIdentifier) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(
      icu::NumberFormat::createInstance(icuLocale(localeIdentifier), status));
  // Without an ICU formatter the number is printed with maxDigits digits and no grouping, so 10000
  // reads "10000".
  if (U_FAILURE(status) || !format) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", maxDigits, value);
    return buffer;
  }
  format->setMinimumFractionDigits(minDigits);
  format->setMaximumFractionDigits(maxDigits);
  icu::UnicodeString text;
  format->format(value, text);
  return utf8(text);
}

// Replaces the first %@ and no later one; a text without a placeholder comes back unchanged,
// without the value.
std::string replacePlaceholder(std::string text, const std::string& value) {
  auto at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

SettingsPresentation::SyncRows SettingsPresentation::syncRows(bool syncOn, bool hasDirectory,
                                                             bool hasDiagnostic, bool hasLastSync) {
  if (!syncOn) return SyncRows{};
  // The values follow the member order of SyncRows: location, openFolder, status, details,
  // lastSync, syncNow. Reordering that struct would silently change which row each flag controls.
  return SyncRows{true, hasDirectory, true, hasDiagnostic, hasLastSync, true};
}

std::string SettingsPresentation::fontSizeLabel(double fontSize) {
  // Casting NaN or an infinity to an integer is undefined, so those stop here; 17.9 reads "17".
  if (!std::isfinite(fontSize)) return "0";
  return std::to_string(static_cast<long long>(std::trunc(fontSize)));
}

std::string SettingsPresentation::lineSpacingLabel(double lineSpacing) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", lineSpacing);
  return buffer;
}

double SettingsPresentation::previewLineSpacing(double fontSize, double lineSpacing) {
  // A spacing of 1 adds nothing; size 18 at spacing 1.6 gives 0.6 * 18 * 0.5 = 5.4 pixels.
  return (lineSpacing - 1) * fontSize * 0.5;
}

std::string SettingsPresentation::countText(std::int64_t count,
                                            const std::string& localeIdentifier) {
  return formatDecimal(static_cast<double>(count), 0, 0, localeIdentifier);
}

std::string SettingsPresentation::byteCountText(std::int64_t bytes,
                                                const std::string& localeIdentifier) {
  // Decimal units with the precision file managers use: whole kilobytes, one digit for megabytes,
  // two from gigabytes up.
  if (bytes <= 0) return L("零 KB");
  if (bytes == 1) return L("1 字节");
  if (bytes < 1000) return replacePlaceholder(L("%@ 字节"), countText(bytes, localeIdentifier));
  struct Unit {
    const char* name;
    double size;
    int digits;
  };
  // For 1,234,567 bytes the loop stops at MB, 12.34567 tenths round to 12, and the text is "1.2
  // MB". Past the last unit the number just grows, as in "5,000 TB".
  static constexpr Unit kUnits[] = {{"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2}, {"TB", 1e12, 2}};
  constexpr std::size_t kLast = std::size(kUnits) - 1;
  std::size_t index = 0;
  while (index < kLast && static_cast<double>(bytes) >= kUnits[index + 1].size) ++index;
  // Rounds halves away from zero before formatting, since ICU by default rounds them to even:
  // 2,500 bytes reads "3 KB", not "2 KB".
  auto rounded = [&](std::size_t i) {
    double scale = std::pow(10.0, kUnits[i].digits);
    return std::round(static_cast<double>(bytes) / kUnits[i].size * scale) / scale;
  };
  // 999,600 bytes would read "1,000 KB" in whole kilobytes: it is 1 MB.
  if (index < kLast && rounded(index) >= 1000) ++index;
  return formatDecimal(rounded(index), 0, kUnits[index].digits, localeIdentifier) + " " +
         kUnits[index].name;
}

std::string SettingsPresentation::timeOfDayText(Date date, const std::string& localeIdentifier) {
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale(localeIdentifier)));
  if (!format) return {};
  icu::UnicodeString text;
  // ICU counts dates in milliseconds since 1970, hence the factor of 1000.
  format->format(static_cast<UDate>(date.unix() * 1000.0), text);
  return utf8(text);
}

}  // namespace vennic
