/*
 * Turns window frames into text and back, and limits the size that is restored. Writing and
 * reading both use GLib's locale-independent number functions, so text saved under one locale
 * reads the same under another. Reading is lenient: it picks out numbers wherever they stand and
 * ignores the braces.
 */
#include "layout/window_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <glib.h>

namespace vennic {
namespace {

std::string number(double value) {
  // Whole pixels in the common case, no trailing zeros otherwise, always a '.' decimal point.
  char buffer[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_formatd(buffer, sizeof buffer, "%.12g", value);
  return buffer;
}

}  // namespace

std::string WindowFrame::text(const FrameRect& frame, bool maximized) {
  return "{{" + number(frame.x) + ", " + number(frame.y) + "}, {" + number(frame.width) + ", " +
         number(frame.height) + "}}" + (maximized ? std::string(" ") + kMaximizedWord : std::string());
}

bool WindowFrame::maximizedIn(std::string_view text) {
  // Only what follows the last brace counts, so the numbers need not be parsed: "{{0, 0}, {1120,
  // 760}} maximized" leaves " maximized", which matches once trimmed.
  auto end = text.rfind('}');
  if (end == std::string_view::npos) return false;
  std::string_view rest = text.substr(end + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  return rest == kMaximizedWord;
}

FrameRect WindowFrame::fromText(std::string_view text) {
  std::string copy(text);
  std::vector<double> numbers;
  const char* cursor = copy.c_str();
  while (*cursor && numbers.size() < 4) {
    char* end = nullptr;
    // g_ascii_strtod also accepts words such as "nan" and "inf"; requiring a digit, sign or point
    // skips those. "-inf" still gets through and is stored as 0 below.
    bool startsNumber = g_ascii_isdigit(*cursor) || *cursor == '-' || *cursor == '+' || *cursor == '.';
    double value = startsNumber ? g_ascii_strtod(cursor, &end) : 0;
    if (startsNumber && end != cursor) {
      // A saved frame from a broken writer must not turn into an endless or invalid window.
      numbers.push_back(std::isfinite(value) ? value : 0);
      cursor = end;
    } else {
      // Stepping over one character at a time guarantees progress, also past a lone '-' that
      // starts no number.
      ++cursor;
    }
  }
  numbers.resize(4, 0);
  return FrameRect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

FrameRect WindowFrame::restored(const FrameRect& saved, const std::optional<FrameRect>& monitor) {
  double width = std::max(saved.width, kMinimumWidth);
  double height = std::max(saved.height, kMinimumHeight);
  // Applied after the minimum so that the monitor has the last word: a saved width of 500 becomes
  // 792, then 700 on a monitor 700 wide. A monitor with an empty size is ignored.
  if (monitor && monitor->width > 0 && monitor->height > 0) {
    width = std::min(width, monitor->width);
    height = std::min(height, monitor->height);
  }
  return FrameRect{0, 0, width, height};
}

bool WindowFrame::shouldSave(double width, bool fullscreen) {
  // Only the width is tested; the height plays no part.
  return !fullscreen && width >= kMinimumWidth;
}

}  // namespace vennic
