#include "platform/text_cut.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <climits>
#include <memory>
#include <optional>

namespace vennic {
namespace {

// Making a break iterator loads ICU's rules; one per thread is reused for every cut.
icu::BreakIterator* characterBreaks() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return iterator.get();
}

// The code point at `pos` and its length in bytes; -1 and one byte where no character starts.
struct Decoded {
  char32_t codePoint;
  std::size_t length;
};

Decoded decodeAt(std::string_view utf8, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[pos + i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || pos + length > utf8.size()) return {char32_t(-1), 1};
  char32_t codePoint = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {char32_t(-1), 1};
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are no characters: ICU judges those bytes.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < kSmallest[length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
    return {char32_t(-1), 1};
  }
  return {codePoint, length};
}

// Code points whose grapheme-break property is "Other" and that are neither pictographs nor
// regional indicators: between two of them there is always a cluster boundary, whatever came
// before. They make up most of Latin and Chinese text, so those runs are cut without ICU.
bool alwaysBreaksWithNeighbour(char32_t c) {
  return (c >= 0x20 && c <= 0x7E) ||      // printable ASCII
         (c >= 0x3000 && c <= 0x3029) ||  // CJK punctuation before the ideographic tone marks
         (c >= 0x3041 && c <= 0x3096) ||  // hiragana without the combining sound marks
         (c >= 0x30A1 && c <= 0x30FA) ||  // katakana letters
         (c >= 0x4E00 && c <= 0x9FFF) ||  // CJK unified ideographs
         (c >= 0xFF01 && c <= 0xFF5E);    // full-width ASCII forms
}

// Line breaks, tabs and other C0 controls, which are always characters by themselves (save CR LF).
bool isControl(char32_t c) { return c < 0x20 || c == 0x7F; }

// Without ICU's rules: at least never split a code point.
std::string_view prefixOfCodePoints(std::string_view utf8, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < utf8.size() && seen < count; ++seen) {
    ++end;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
  }
  return utf8.substr(0, end);
}

// ICU's iterator over one text, set up on first need and detached from the text afterwards.
class IcuCursor {
 public:
  explicit IcuCursor(std::string_view utf8) : utf8_(utf8) {}
  ~IcuCursor() {
    if (!iterator_) return;
    // Leave no pointer to the caller's text inside the cached iterator.
    UText empty = UTEXT_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&empty, "", 0, &status);
    iterator_->setText(&empty, status);
    utext_close(&empty);
    utext_close(text_);
  }

  // The boundary after the one at `pos`, or none when ICU is unavailable.
  std::optional<std::size_t> next(std::size_t pos) {
    if (!iterator_ && !open()) return std::nullopt;
    int32_t boundary = iterator_->current() == static_cast<int32_t>(pos) ? iterator_->next()
                                                                          : iterator_->following(static_cast<int32_t>(pos));
    if (boundary == icu::BreakIterator::DONE) return utf8_.size();
    return static_cast<std::size_t>(boundary);
  }

 private:
  bool open() {
    icu::BreakIterator* iterator = characterBreaks();
    if (!iterator) return false;
    UErrorCode status = U_ZERO_ERROR;
    // UTF-8 text is read in place; the iterator's positions are byte offsets into it.
    text_ = utext_openUTF8(nullptr, utf8_.data(), static_cast<int64_t>(utf8_.size()), &status);
    if (U_FAILURE(status)) return false;
    iterator->setText(text_, status);
    if (U_FAILURE(status)) {
      utext_close(text_);
      text_ = nullptr;
      return false;
    }
    iterator_ = iterator;
    return true;
  }

  std::string_view utf8_;
  UText* text_ = nullptr;
  icu::BreakIterator* iterator_ = nullptr;
};

}  // namespace

std::string_view prefixOfGraphemes(std::string_view utf8, std::size_t count) {
  // Every cluster takes at least one byte, so a text no longer than `count` bytes is whole.
  if (utf8.size() <= count) return utf8;
  // Break positions are 32-bit; a text beyond that is cut by code points.
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX)) return prefixOfCodePoints(utf8, count);

  IcuCursor icu(utf8);
  std::size_t pos = 0;
  std::size_t clusters = 0;
  while (clusters < count && pos < utf8.size()) {
    Decoded current = decodeAt(utf8, pos);
    std::size_t after = pos + current.length;
    char32_t following = after < utf8.size() ? decodeAt(utf8, after).codePoint : 0;
    if (current.codePoint == '\r') {
      pos = following == '\n' ? after + 1 : after;  // CR LF is one character
    } else if (isControl(current.codePoint) ||
               (alwaysBreaksWithNeighbour(current.codePoint) &&
                (after == utf8.size() || alwaysBreaksWithNeighbour(following) || isControl(following)))) {
      // Controls (line breaks, tabs) stand alone; nothing joins a plain character to the next.
      pos = after;
    } else if (auto boundary = icu.next(pos)) {
      pos = *boundary;
    } else {
      return utf8.substr(0, pos + prefixOfCodePoints(utf8.substr(pos), count - clusters).size());
    }
    ++clusters;
  }
  return utf8.substr(0, pos);
}

}  // namespace vennic
