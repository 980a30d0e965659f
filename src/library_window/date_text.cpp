/*
 * Writes a day as UTF-8 text through one cached ICU formatter, which format() builds on its first
 * call and again whenever the language identifier differs from the last one.
 */
#include "library_window/date_text.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace vennic {

struct DateText::Formatter {
  std::unique_ptr<icu::DateFormat> format;
};

DateText::DateText(std::string timeZone) : timeZone_(std::move(timeZone)) {}
DateText::~DateText() = default;

std::string DateText::format(const Date& date, std::string_view localeIdentifier) {
  if (!formatter_ || localeIdentifier != localeIdentifier_) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(std::string(localeIdentifier), status);
    formatter_ = std::make_unique<Formatter>();
    formatter_->format.reset(icu::DateFormat::createDateInstance(
        icu::DateFormat::kLong, U_SUCCESS(status) ? locale : icu::Locale::getRoot()));
    if (formatter_->format && !timeZone_.empty()) {
      // adoptTimeZone() takes ownership of the zone, so nothing here deletes it.
      formatter_->format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone_)));
    }
    localeIdentifier_ = std::string(localeIdentifier);
  }
  // Without a formatter the text is empty, and the same language does not try again.
  if (!formatter_->format) return {};
  icu::UnicodeString text;
  // ICU counts in milliseconds: a unix() of 86400 goes in as 86400000.
  formatter_->format->format(date.unix() * 1000.0, text);
  std::string result;
  text.toUTF8String(result);
  return result;
}

}  // namespace vennic
