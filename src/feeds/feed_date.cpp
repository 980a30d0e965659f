/*
 * Turns the date text of a feed entry into a Date, or into none when no known form fits.
 * FeedDate::parse tries the hand-written ISO 8601 reader, then a hand-written reader for the usual
 * RFC 822 shape, and hands ICU only what both refuse. The hand-written readers share the digit,
 * calendar and range helpers and compute Unix seconds themselves, while the ICU path first
 * rewrites American zone names as numeric offsets. The only state kept between calls is one set of
 * ICU formats per thread.
 */
#include "feeds/feed_date.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/ascii.h"

namespace vennic {
namespace {

// Reads exactly `count` ASCII digits, with no sign or space allowed. It checks the bounds itself,
// so callers may pass a position near or past the end, and it writes `out` only on success.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) return false;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
long long daysFromCivil(int y, unsigned m, unsigned d) {
  // Years are counted from March, so that the leap day comes last: January and February belong to
  // the year before. For 2024-01-01, y becomes 2023, era 5, yoe 23, doy 306 and doe 8706, which
  // gives 730485 + 8706 - 719468 = 19723 days.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 first to round down; yoe
  // then stays within 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, since it indexes the table unchecked. Callers settle the month before they
// ask about the day.
int daysInMonth(int y, int m) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// RFC 822's zone names, which ICU's "Z" does not read. Offsets in minutes.
struct NamedZone {
  std::string_view name;
  int minutes;
};
constexpr std::array<NamedZone, 8> kNamedZones = {{{"EST", -300},
                                                   {"EDT", -240},
                                                   {"CST", -360},
                                                   {"CDT", -300},
                                                   {"MST", -420},
                                                   {"MDT", -360},
                                                   {"PST", -480},
                                                   {"PDT", -420}}};

// The three RFC 822 forms. SimpleDateFormat is not thread-safe, so every worker thread keeps its
// own, built once: building one costs far more than a parse.
class RfcFormats {
 public:
  RfcFormats() {
    static constexpr std::array<const char*, 3> kPatterns = {
        "EEE, d MMM yyyy HH:mm:ss Z", "d MMM yyyy HH:mm:ss Z", "EEE, d MMM yyyy HH:mm Z"};
    for (std::size_t i = 0; i < kPatterns.size(); ++i) {
      UErrorCode status = U_ZERO_ERROR;
      auto format = std::make_unique<icu::SimpleDateFormat>(
          icu::UnicodeString(kPatterns[i]), icu::Locale("en_US_POSIX"), status);
      // A pattern that ICU cannot build leaves its slot null, and parseUnixSeconds passes over it;
      // the other patterns still work.
      if (U_FAILURE(status)) continue;
      // Strict parsing refuses out-of-range fields, where a lenient format would roll 32 January
      // over into February.
      format->setLenient(false);
      formats_[i] = std::move(format);
    }
  }

  std::optional<double> parseUnixSeconds(const icu::UnicodeString& text) const {
    for (const auto& format : formats_) {
      if (!format) continue;
      icu::ParsePosition position(0);
      const UDate millis = format->parse(text, position);
      // ICU stops quietly at the first text it does not need, so a match counts only when it
      // reaches the end of the text.
      if (position.getErrorIndex() < 0 && position.getIndex() == text.length()) {
        return millis / 1000.0;
      }
    }
    return std::nullopt;
  }

 private:
  std::array<std::unique_ptr<icu::SimpleDateFormat>, 3> formats_;
};

// Minutes east of UTC for the zones the RFC 822 formats read, none for anything else.
std::optional<int> zoneOffset(std::string_view zone) {
  if (zone == "GMT" || zone == "UT" || zone == "UTC" || zone == "Z") return 0;
  for (const auto& named : kNamedZones) {
    if (zone == named.name) return named.minutes;
  }
  if (zone.size() != 5 && zone.size() != 6) return std::nullopt;
  if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
  int hours, minutes;
  if (!digits(zone, 1, 2, hours)) return std::nullopt;
  // The minutes start after "+05" in "+0530" and one place later in "+05:30".
  const std::size_t at = zone.size() == 6 ? 4 : 3;
  if (zone.size() == 6 && zone[3] != ':') return std::nullopt;
  if (!digits(zone, at, 2, minutes) || hours > 23 || minutes > 59) return std::nullopt;
  // The sign covers hours and minutes together: "-05:30" is -330, not -270.
  return (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
}

// "Mon, 1 Jan 2024 10:00:00 +0000" and its two shorter forms, in the one shape feeds use:
// English three-letter names, a four-digit year, two-digit times. None for anything else, which
// then goes to ICU.
std::optional<Date> parseUsualRFC822(std::string_view t) {
  static constexpr std::array<std::string_view, 7> kDays = {"mon", "tue", "wed", "thu",
                                                            "fri", "sat", "sun"};
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  bool weekday = false;
  // The size test comes first because t[3] and t[4] are read unchecked. The weekday name only
  // selects the form; it is not compared with the date.
  if (t.size() > 5 && t[3] == ',' && t[4] == ' ') {
    for (auto day : kDays) weekday = weekday || asciiMatchesLower(t, 0, day);
    if (!weekday) return std::nullopt;
    t.remove_prefix(5);
  }
  int day;
  std::size_t at = 0;
  // Two digits are tried before one, otherwise "12 Jan" would be read as day 1 and fail at the
  // missing space.
  if (digits(t, 0, 2, day)) {
    at = 2;
  } else if (digits(t, 0, 1, day)) {
    at = 1;
  } else {
    return std::nullopt;
  }
  if (at >= t.size() || t[at] != ' ') return std::nullopt;
  ++at;
  if (at + 4 > t.size() || t[at + 3] != ' ') return std::nullopt;
  int month = 0;
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (asciiMatchesLower(t, at, kMonths[i])) month = static_cast<int>(i) + 1;
  }
  if (month == 0) return std::nullopt;
  at += 4;
  int year, hour, minute, second = 0;
  if (!digits(t, at, 4, year) || at + 4 >= t.size() || t[at + 4] != ' ') return std::nullopt;
  at += 5;
  if (!digits(t, at, 2, hour) || at + 2 >= t.size() || t[at + 2] != ':' ||
      !digits(t, at + 3, 2, minute)) {
    return std::nullopt;
  }
  at += 5;
  bool seconds = false;
  if (at < t.size() && t[at] == ':') {
    if (!digits(t, at + 1, 2, second)) return std::nullopt;
    seconds = true;
    at += 3;
  }
  // The three formats: weekday and seconds, seconds only, weekday only.
  if (!weekday && !seconds) return std::nullopt;
  if (at >= t.size() || t[at] != ' ') return std::nullopt;
  const auto offset = zoneOffset(t.substr(at + 1));
  if (!offset) return std::nullopt;
  // The month came from the table, so daysInMonth gets a valid index.
  if (year < 1 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  // The offset is subtracted because it counts minutes east of UTC: 10:00:00 -0500 has offset
  // -300, which adds 18000 seconds and gives 15:00 UTC.
  const double unix = static_cast<double>(daysFromCivil(year, month, day)) * 86400.0 +
                      hour * 3600.0 + minute * 60.0 + second - *offset * 60.0;
  return Date::fromUnix(unix);
}

}  // namespace

std::optional<Date> FeedDate::parseISO8601(std::string_view t) {
  int year, month, day, hour, minute, second;
  // The length test must precede the separator tests, which index up to t[16] directly.
  if (!digits(t, 0, 4, year) || t.size() < 19 || t[4] != '-' || !digits(t, 5, 2, month) ||
      t[7] != '-' || !digits(t, 8, 2, day) || t[10] != 'T' || !digits(t, 11, 2, hour) ||
      t[13] != ':' || !digits(t, 14, 2, minute) || t[16] != ':' || !digits(t, 17, 2, second)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return std::nullopt;
  }
  std::size_t at = 19;
  double fraction = 0;
  // Each digit weighs a tenth of the one before, so ".25" adds 0.2 and 0.05. Any number of digits
  // is accepted, but a point with none is refused.
  if (at < t.size() && t[at] == '.') {
    ++at;
    double scale = 0.1;
    const std::size_t start = at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
      fraction += (t[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == start) return std::nullopt;
  }
  if (at >= t.size()) return std::nullopt;  // a zone is required
  int offsetMinutes = 0;
  if (t[at] == 'Z') {
    ++at;
  } else if (t[at] == '+' || t[at] == '-') {
    const int sign = t[at] == '-' ? -1 : 1;
    int hours, minutes = 0;
    if (!digits(t, at + 1, 2, hours)) return std::nullopt;
    at += 3;
    // Minutes may follow a colon, follow directly or be absent: "+05:30", "+0530" and "+05" all
    // pass.
    if (at < t.size() && t[at] == ':') {
      if (!digits(t, at + 1, 2, minutes)) return std::nullopt;
      at += 3;
    } else if (at < t.size()) {
      if (!digits(t, at, 2, minutes)) return std::nullopt;
      at += 2;
    }
    if (hours > 23 || minutes > 59) return std::nullopt;
    offsetMinutes = sign * (hours * 60 + minutes);
  } else {
    return std::nullopt;
  }
  // Anything left after the zone rejects the whole text.
  if (at != t.size()) return std::nullopt;
  const double unix = static_cast<double>(daysFromCivil(year, month, day)) * 86400.0 +
                      hour * 3600.0 + minute * 60.0 + second + fraction - offsetMinutes * 60.0;
  return Date::fromUnix(unix);
}

std::optional<Date> FeedDate::parse(std::string_view text) {
  if (auto iso = parseISO8601(text)) return iso;
  if (auto usual = parseUsualRFC822(text)) return usual;
  return parseRFC822WithICU(text);
}

std::optional<Date> FeedDate::parseRFC822WithICU(std::string_view text) {
  if (text.size() > 256) return std::nullopt;  // no date is this long; spare ICU the work

  std::string rfc(text);
  // "..., 10:00:00 EST" becomes "..., 10:00:00 -0500", which the formats read.
  for (const auto& zone : kNamedZones) {
    // The space before the name keeps a longer word that merely ends in "EST" from being
    // rewritten.
    if (rfc.size() > zone.name.size() + 1 &&
        std::string_view(rfc).substr(rfc.size() - zone.name.size()) == zone.name &&
        rfc[rfc.size() - zone.name.size() - 1] == ' ') {
      // The sign is printed separately, so the division and remainder need a positive value: -300
      // gives '-', 5 and 0, hence "-0500".
      const int m = std::abs(zone.minutes);
      char offset[16];
      std::snprintf(offset, sizeof offset, "%c%02d%02d", zone.minutes < 0 ? '-' : '+', m / 60,
                    m % 60);
      rfc.replace(rfc.size() - zone.name.size(), zone.name.size(), offset);
      break;
    }
  }
  // Built when a thread first gets here, so a thread whose dates the quicker readers all accept
  // never pays for it.
  thread_local const RfcFormats formats;
  const auto seconds = formats.parseUnixSeconds(icu::UnicodeString::fromUTF8(rfc));
  if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
  return Date::fromUnix(*seconds);
}

}  // namespace vennic
