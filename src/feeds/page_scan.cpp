#include "feeds/page_scan.h"

#include <unicode/uchar.h>

#include "platform/ascii.h"
#include "platform/utf8.h"

namespace vennic {
namespace {

constexpr std::size_t npos = std::string_view::npos;
// How many bytes pass between two looks at the cancellation token.
constexpr std::size_t kCancelStride = 64 * 1024;

// The code point at `at`; a byte that starts no well-formed sequence stands for itself (it is
// neither a word character nor white space).
char32_t codePointAt(std::string_view t, std::size_t at, std::size_t& length) {
  return Utf8::decodeAt(t, at, length).value_or(0xFFFD);
}

bool isMark(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

// The expressions' \w: letters, marks, decimal digits, connector punctuation, the two joiners.
bool isWord(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  const auto type = u_charType(static_cast<UChar32>(c));
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || isMark(c) ||
         type == U_DECIMAL_DIGIT_NUMBER || type == U_CONNECTOR_PUNCTUATION || c == 0x200C ||
         c == 0x200D;
}

// The expressions' \s: Unicode's white space.
bool isSpace(char32_t c) { return Utf8::isWhiteSpace(c); }

// True at a word boundary right after a name that ends in a letter: the next character is no
// word character (a combining mark is one).
bool boundaryAfter(std::string_view t, std::size_t at) {
  if (at >= t.size()) return true;
  std::size_t length = 0;
  return !isWord(codePointAt(t, at, length));
}

// Where a line ends, for "." that stops there: LF, VT, FF, CR, NEL, LS, PS.
std::size_t findLineEnd(std::string_view t, std::size_t from) {
  for (std::size_t i = from; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c >= 0x0A && c <= 0x0D) return i;
    if (c == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x85) return i;
    if (c == 0xE2 && i + 2 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(t[i + 2]) == 0xA8 || static_cast<unsigned char>(t[i + 2]) == 0xA9)) {
      return i;
    }
  }
  return npos;
}

// The first place at or after a position that some search finds, remembered while it lies
// ahead. Each kind of question is asked with positions that never go back, so every search goes
// over each byte once.
class Ahead {
 public:
  template <typename Search>
  std::size_t at(std::size_t from, Search&& search) {
    if (!known_ || (found_ != npos && found_ < from)) {
      found_ = search(from);
      known_ = true;
    }
    return found_;
  }

 private:
  bool known_ = false;
  std::size_t found_ = npos;
};

// Checks the token now and then.
class Checkpoint {
 public:
  explicit Checkpoint(const CancellationToken* cancel) : cancel_(cancel) {}
  bool cancelled(std::size_t at) {
    if (!cancel_ || at < next_) return false;
    next_ = at + kCancelStride;
    return cancel_->isCancelled();
  }

 private:
  const CancellationToken* cancel_;
  std::size_t next_ = 0;
};

// Just past the ">" of "</script\s*>" at `at`, or npos when that is not what stands there.
std::size_t scriptCloseEnd(std::string_view t, std::size_t at) {
  if (!asciiMatchesLower(t, at, "</script")) return npos;
  std::size_t i = at + 8;
  while (i < t.size()) {
    std::size_t length = 0;
    const char32_t c = codePointAt(t, i, length);
    if (c == '>') return i + 1;
    if (!isSpace(c)) return npos;
    i += length;
  }
  return npos;
}

}  // namespace

std::string PageScan::withoutCommentsAndScripts(std::string_view page, const CancellationToken* cancel) {
  std::string out;
  out.reserve(page.size());
  Ahead commentClose, commentLineEnd, tagClose, scriptClose, scriptLineEnd;
  std::size_t closeEnd = npos;  // of the script close that scriptClose found
  Checkpoint checkpoint(cancel);
  std::size_t copied = 0;
  std::size_t at = 0;
  while ((at = page.find('<', at)) != npos) {
    if (checkpoint.cancelled(at)) return out;
    std::size_t end = npos;
    if (page.compare(at, 4, "<!--") == 0) {
      const std::size_t close = commentClose.at(at + 4, [&](std::size_t from) { return page.find("-->", from); });
      const std::size_t lineEnd = commentLineEnd.at(at + 4, [&](std::size_t from) { return findLineEnd(page, from); });
      if (close != npos && close <= lineEnd) end = close + 3;
    } else if (asciiMatchesLower(page, at, "<script") && boundaryAfter(page, at + 7)) {
      const std::size_t gt = tagClose.at(at + 7, [&](std::size_t from) { return page.find('>', from); });
      if (gt != npos) {
        const std::size_t close = scriptClose.at(gt + 1, [&](std::size_t from) {
          for (std::size_t candidate = page.find("</", from); candidate != npos;
               candidate = page.find("</", candidate + 1)) {
            if (checkpoint.cancelled(candidate)) return npos;
            if ((closeEnd = scriptCloseEnd(page, candidate)) != npos) return candidate;
          }
          return npos;
        });
        const std::size_t lineEnd = scriptLineEnd.at(gt + 1, [&](std::size_t from) { return findLineEnd(page, from); });
        if (close != npos && close <= lineEnd) end = closeEnd;
      }
    }
    if (end == npos) {
      ++at;
      continue;
    }
    out.append(page.substr(copied, at - copied));
    copied = at = end;
  }
  out.append(page.substr(copied));
  return out;
}

std::vector<std::string_view> PageScan::linkAndBaseTags(std::string_view text, const CancellationToken* cancel) {
  std::vector<std::string_view> tags;
  // Places that a scan for a tag's ">" reached outside quotes and that led to no ">": any later
  // scan that reaches one the same way fails the same way, so none goes over them again.
  std::vector<bool> dead(text.size(), false);
  Checkpoint checkpoint(cancel);
  auto tagEnd = [&](std::size_t at) -> std::size_t {
    while (at < text.size()) {
      if (dead[at]) return npos;
      dead[at] = true;  // harmless after a success: no later scan starts before its end
      const char c = text[at];
      if (c == '>') return at;
      if (c == '"' || c == '\'') {
        if (checkpoint.cancelled(at)) return npos;
        const std::size_t close = text.find(c, at + 1);
        if (close == npos) return npos;
        at = close + 1;
      } else {
        ++at;
      }
    }
    return npos;
  };
  std::size_t at = 0;
  while ((at = text.find('<', at)) != npos) {
    if (checkpoint.cancelled(at)) return {};
    if ((asciiMatchesLower(text, at + 1, "link") || asciiMatchesLower(text, at + 1, "base")) &&
        boundaryAfter(text, at + 5)) {
      const std::size_t end = tagEnd(at + 5);
      if (end != npos) {
        tags.push_back(text.substr(at, end + 1 - at));
        at = end + 1;
        continue;
      }
    }
    ++at;
  }
  if (cancel && cancel->isCancelled()) return {};
  return tags;
}

std::map<std::string, std::string> PageScan::attributes(std::string_view tag) {
  std::map<std::string, std::string> result;
  auto isNameChar = [](char32_t c) { return isWord(c) || c == ':' || c == '-'; };
  auto skipSpace = [&](std::size_t i) {
    while (i < tag.size()) {
      std::size_t length = 0;
      if (!isSpace(codePointAt(tag, i, length))) break;
      i += length;
    }
    return i;
  };
  std::size_t at = 0;
  while (at < tag.size()) {
    std::size_t length = 0;
    if (!isNameChar(codePointAt(tag, at, length)) ||
        (at > 0 && [&] {
          std::size_t before = 0;
          return isNameChar(codePointAt(tag, Utf8::startBefore(tag, at), before));
        }())) {
      at += length;
      continue;
    }
    // A name where one begins, then "=" and a value; otherwise the search goes on past it.
    std::size_t nameEnd = at;
    while (nameEnd < tag.size()) {
      std::size_t n = 0;
      if (!isNameChar(codePointAt(tag, nameEnd, n))) break;
      nameEnd += n;
    }
    std::size_t i = skipSpace(nameEnd);
    if (i >= tag.size() || tag[i] != '=') {
      at = nameEnd;
      continue;
    }
    i = skipSpace(i + 1);
    std::size_t valueStart = i, valueEnd = npos, matchEnd = npos;
    if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
      const std::size_t close = tag.find(tag[i], i + 1);
      if (close != npos) {
        valueStart = i + 1;
        valueEnd = close;
        matchEnd = close + 1;
      }
    }
    if (matchEnd == npos) {
      // Unquoted: everything up to white space or ">", at least one character.
      std::size_t j = i;
      while (j < tag.size() && tag[j] != '>') {
        std::size_t n = 0;
        if (isSpace(codePointAt(tag, j, n))) break;
        j += n;
      }
      if (j == i) {
        at = nameEnd;
        continue;
      }
      valueStart = i;
      valueEnd = matchEnd = j;
    }
    result[asciiLowercased(tag.substr(at, nameEnd - at))] = std::string(tag.substr(valueStart, valueEnd - valueStart));
    at = matchEnd;
  }
  return result;
}

}  // namespace vennic
