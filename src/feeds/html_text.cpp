/*
 * Reduces HTML to plain text in one forward pass that drops tags and comments and decodes
 * character references. The scanner hands numeric references to numericReference and looks named
 * ones up in libxml2's HTML table. Remembered search positions keep repeated searches for closing
 * marks linear.
 */
#include "feeds/html_text.h"

#include <libxml/HTMLparser.h>

#include "platform/utf8.h"

namespace vennic {
namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Long enough for every name HTML defines ("thetasym"); longer texts are not references.
constexpr std::size_t kLongestName = 32;

}  // namespace

std::optional<char32_t> numericReference(std::string_view body) {
  const bool hex = !body.empty() && (body[0] == 'x' || body[0] == 'X');
  if (hex) body.remove_prefix(1);
  // Eight digits at most keep the sum below within 32 bits even in hex (FFFFFFFF), so it cannot
  // wrap before the range check. Leading zeros count towards the limit.
  if (body.empty() || body.size() > 8) return std::nullopt;
  char32_t value = 0;
  for (char c : body) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // For "x26" the prefix is gone by now, and the digits give 2 * 16 + 6 = 38, the code point of
    // "&".
    value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
  }
  if (value == 0 || value > 0x10FFFF) return std::nullopt;
  return value;
}

namespace {

// The first `what` at or after `from`, remembered in `cache` while it lies ahead: callers ask with
// growing `from`, so every search goes over each byte once.
std::size_t findAhead(std::string_view text, std::string_view what, std::size_t from,
                      std::size_t& cache) {
  // npos - 1 means not searched yet. A cached npos is final: with `from` only growing, a failed
  // search need not be repeated.
  if (cache == std::string_view::npos - 1 || (cache != std::string_view::npos && cache < from)) {
    cache = text.find(what, from);
  }
  return cache;
}

}  // namespace

std::string htmlToText(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  constexpr std::size_t kUnknown = std::string_view::npos - 1;
  std::size_t nextClose = kUnknown, nextCommentEnd = kUnknown;
  std::size_t at = 0;
  while (at < html.size()) {
    const char c = html[at];
    if (c == '<' && at + 1 < html.size()) {
      const char next = html[at + 1];
      // Tested before the general tag case, since a ">" inside a comment must not end it. An
      // unclosed comment swallows the rest of the input.
      if (html.substr(at, 4) == "<!--") {
        const std::size_t end = findAhead(html, "-->", at + 4, nextCommentEnd);
        at = end == std::string_view::npos ? html.size() : end + 3;
        continue;
      }
      if (isAsciiLetter(next) || next == '/' || next == '!' || next == '?') {
        const std::size_t end = findAhead(html, ">", at + 1, nextClose);
        // With no ">" ahead, the "<" falls through and is copied as text.
        if (end != std::string_view::npos) {
          at = end + 1;
          continue;
        }
      }
    } else if (c == '&') {
      const std::size_t semicolon = html.substr(at + 1, kLongestName + 1).find(';');
      if (semicolon != std::string_view::npos) {
        const std::string_view body = html.substr(at + 1, semicolon);
        std::optional<char32_t> decoded;
        if (!body.empty() && body[0] == '#') {
          decoded = numericReference(body.substr(1));
        } else if (body == "apos") {
          decoded = U'\'';  // XML's, which HTML 4's table lacks
        } else if (!body.empty()) {
          const std::string name(body);
          if (const auto* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()))) {
            decoded = static_cast<char32_t>(entity->value);
          }
        }
        if (decoded) {
          Utf8::append(out, *decoded);
          // Skips "&", the body and ";": for "&amp;" `semicolon` is 3, so 5 bytes. Decoded output
          // is never rescanned, so "&amp;lt;" yields "&lt;".
          at += semicolon + 2;
          continue;
        }
      }
    }
    out += c;
    ++at;
  }
  return out;
}

}  // namespace vennic
