#pragma once

#include <optional>
#include <string_view>

#include "platform/date.h"

namespace vennic {

// Reads the dates that feeds write: ISO 8601 internet times (Atom) and RFC 822 times (RSS).
class FeedDate {
 public:
  FeedDate() = delete;

  // In this order: an ISO 8601 date and time with a zone, with or without fractional seconds;
  // then the RFC 822 forms "EEE, d MMM yyyy HH:mm:ss Z", "d MMM yyyy HH:mm:ss Z" and
  // "EEE, d MMM yyyy HH:mm Z" in the "en_US_POSIX" locale. The whole text must be read.
  // Days may have one digit or two; zones may be GMT, UT, UTC, Z, +0000, +08:00 or one of
  // RFC 822's North American names (EST, PDT, ...). Anything else gives none.
  static std::optional<Date> parse(std::string_view text);

  // The ISO 8601 reader alone: "2024-01-02T03:04:05Z", "...05.123+08:00", "...05-0500".
  static std::optional<Date> parseISO8601(std::string_view text);
  // The RFC 822 forms through ICU alone. parse() reads the usual shape of them itself, far
  // faster, and gives the same date; tests hold the two together.
  static std::optional<Date> parseRFC822WithICU(std::string_view text);
};

}  // namespace vennic
