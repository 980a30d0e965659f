/*
 * Turns a count into UTF-8 text through an ICU number formatter that is built once, in the
 * constructor, and falls back to plain decimal digits when ICU cannot build one.
 */
#include "library_window/count_text.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

namespace vennic {

struct CountText::Formatter {
  std::unique_ptr<icu::NumberFormat> format;
};

CountText::CountText(std::string locale) : formatter_(std::make_unique<Formatter>()) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale chosen = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
  formatter_->format.reset(icu::NumberFormat::createInstance(chosen, status));
  // The null pointer is the mark by which format() knows to use std::to_string instead.
  if (U_FAILURE(status)) formatter_->format.reset();
}

CountText::~CountText() = default;

std::string CountText::format(std::int64_t count) const {
  if (!formatter_->format) return std::to_string(count);
  icu::UnicodeString text;
  formatter_->format->format(static_cast<int64_t>(count), text);
  std::string result;
  text.toUTF8String(result);
  return result;
}

}  // namespace vennic
