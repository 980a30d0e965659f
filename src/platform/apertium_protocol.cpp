/*
 * Turns plain text into one escaped, NUL-ended request and turns an answer back into text.
 * Encoding adds a closing dot that decoding finds again by its place just before the last
 * unescaped bracket, so the two functions must change together.
 */
#include "platform/apertium_protocol.h"

#include <glib.h>

#include "platform/utf8.h"

namespace vennic {
namespace {

constexpr std::string_view kSpecial = "\\[]^$/@<>{}";

bool isLineBreak(unsigned char c) { return c == '\n' || c == '\r'; }

}  // namespace

std::string ApertiumProtocol::encodeRequest(std::string_view text) {
  // The translator stages expect UTF-8; anything else becomes U+FFFD rather than a broken answer.
  std::string valid;
  if (!Utf8::isValid(text)) {
    valid = Utf8::makeValid(text);
    // `text` now views `valid`, which is why `valid` is declared outside this branch and must
    // outlive the loop.
    text = valid;
  }
  std::string request;
  request.reserve(text.size() + text.size() / 8 + 5);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && !isLineBreak(c)) || c == 0x7F) {
      request += ' ';
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      request += ' ';  // U+0080...U+009F, the C1 controls
      ++i;
    } else {
      // For example `a[b` goes out as `a\[b.[]` followed by the NUL.
      if (kSpecial.find(static_cast<char>(c)) != std::string_view::npos) request += '\\';
      request += static_cast<char>(c);
    }
  }
  request += ".[]";
  request += '\0';
  return request;
}

// Take `Hi..[]`: the second dot lands at index 2, the bracket records that index, and erasing it
// leaves `Hi.` with its own full stop.
std::string ApertiumProtocol::decodeAnswer(std::string_view answer) {
  std::string text;
  text.reserve(answer.size());
  // Where the "." just before the last unescaped "[" stands in `text`, if one does.
  std::size_t closingDot = std::string::npos;
  bool lastWasDot = false;
  for (std::size_t i = 0; i < answer.size(); ++i) {
    const char c = answer[i];
    // An escaped bracket is copied as text and cannot move `closingDot`. A lone backslash at the
    // very end is kept.
    if (c == '\\' && i + 1 < answer.size()) {
      text += answer[++i];
      lastWasDot = false;
    } else if (c == '[' || c == ']') {
      if (c == '[') closingDot = lastWasDot ? text.size() - 1 : std::string::npos;
      lastWasDot = false;
    } else {
      text += c;
      lastWasDot = c == '.';
    }
  }
  if (closingDot != std::string::npos) text.erase(closingDot, 1);
  Utf8::makeValidInPlace(text);
  return text;
}

std::size_t ApertiumProtocol::wordCount(std::string_view text) {
  std::size_t words = 0;
  bool inWord = false;
  for (char c : text) {
    // Only ASCII whitespace separates words, so text joined by other kinds of space counts as one
    // word.
    const bool space = g_ascii_isspace(c);
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

}  // namespace vennic
