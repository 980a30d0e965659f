#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/date.h"

namespace vennic {

// The date line of an article row: the day alone in the interface language's long style
// ("2024年6月4日", "June 4, 2024"), in local time. Making an ICU formatter costs about twenty times
// as much as using one, so one is kept per interface language and replaced when it changes.
class DateText {
 public:
  // `timeZone` is an ICU zone id; empty means the process's local zone.
  explicit DateText(std::string timeZone = {});
  ~DateText();
  DateText(const DateText&) = delete;
  DateText& operator=(const DateText&) = delete;

  // The text for `date` in `localeIdentifier` ("zh-Hans" or "en").
  std::string format(const Date& date, std::string_view localeIdentifier);

 private:
  struct Formatter;
  std::string timeZone_;
  std::string localeIdentifier_;
  std::unique_ptr<Formatter> formatter_;
};

}  // namespace vennic
