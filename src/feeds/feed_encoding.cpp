/*
 * Brings a feed document's bytes to UTF-8 before the XML reader sees them. toUtf8() follows the
 * first evidence that applies: a mark or wide signature, then the XML declaration, then whether
 * the bytes are valid UTF-8, then the served charset, and last windows-1252. What the document
 * says of itself is binding, so a failed conversion there refuses it; the served charset is only a
 * hint, and its failure falls through to windows-1252, which has a character for every byte. The
 * result is a view of either the input or `converted`, so both must outlive it.
 */
#include "feeds/feed_encoding.h"

#include <glib.h>

#include <array>
#include <initializer_list>
#include <optional>

#include "platform/ascii.h"
#include "platform/utf8.h"

namespace vennic {
namespace {

bool startsWith(std::string_view bytes, std::initializer_list<unsigned char> prefix) {
  if (bytes.size() < prefix.size()) return false;
  std::size_t i = 0;
  for (unsigned char c : prefix) {
    if (static_cast<unsigned char>(bytes[i++]) != c) return false;
  }
  return true;
}

// The byte order marks and the signatures of "<?" that XML names for its wide encodings. The
// iconv name, how many bytes of mark to skip; none for the ASCII-compatible rest.
struct Signature {
  const char* encoding;
  // Zero for a signature made of the document's own "<", which has to stay in the text and be
  // converted with it.
  std::size_t mark;
};
std::optional<Signature> wideSignature(std::string_view bytes) {
  if (startsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) return Signature{"UTF-32BE", 4};
  // Has to be tested before UTF-16LE, whose mark FF FE is also the start of this one; the other
  // way round, UTF-32LE text would be read as UTF-16.
  if (startsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) return Signature{"UTF-32LE", 4};
  if (startsWith(bytes, {0xFE, 0xFF})) return Signature{"UTF-16BE", 2};
  if (startsWith(bytes, {0xFF, 0xFE})) return Signature{"UTF-16LE", 2};
  if (startsWith(bytes, {0x00, 0x00, 0x00, 0x3C})) return Signature{"UTF-32BE", 0};
  if (startsWith(bytes, {0x3C, 0x00, 0x00, 0x00})) return Signature{"UTF-32LE", 0};
  // Without a mark, UTF-16 is known only by "<?": a text that opens straight with its root element
  // matches neither of these two.
  if (startsWith(bytes, {0x00, 0x3C, 0x00, 0x3F})) return Signature{"UTF-16BE", 0};
  if (startsWith(bytes, {0x3C, 0x00, 0x3F, 0x00})) return Signature{"UTF-16LE", 0};
  return std::nullopt;
}

bool isUtf8Name(const std::string& lower) { return lower == "utf-8" || lower == "utf8"; }
bool isWideName(const std::string& lower) {
  return lower.starts_with("utf-16") || lower.starts_with("utf16") || lower.starts_with("utf-32") ||
         lower.starts_with("utf32") || lower.starts_with("ucs-2") || lower.starts_with("ucs-4") ||
         lower == "ucs2" || lower == "ucs4" || lower == "unicode";
}
bool isWindows1252Name(const std::string& lower) {
  return lower == "windows-1252" || lower == "cp1252" || lower == "x-cp1252";
}

// Converts with the system's iconv; false when the encoding is unknown or the bytes are not in it.
bool convert(std::string_view bytes, const char* from, std::string& out) {
  gsize written = 0;
  GError* error = nullptr;
  gchar* text = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", from, nullptr,
                          &written, &error);
  if (!text) {
    if (error) g_error_free(error);
    return false;
  }
  // Takes the length from `written`, since converted text may contain zero bytes that would end a
  // C string early. On failure `out` is left as it was.
  out.assign(text, written);
  g_free(text);
  return true;
}

}  // namespace

std::string FeedEncoding::fromWindows1252(std::string_view bytes) {
  // 0x80...0x9F; the rest of the page is ISO Latin 1.
  static constexpr std::array<char16_t, 32> kHigh = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0xA0) {
      // The table starts at 0x80: byte 0x85 reads index 5 and gives 0x2026.
      Utf8::append(out, kHigh[c - 0x80]);
    } else {
      Utf8::append(out, c);
    }
  }
  return out;
}

std::string FeedEncoding::declaredEncoding(std::string_view bytes) {
  if (!bytes.starts_with("<?xml")) return {};
  const std::size_t close = bytes.find("?>");
  // Keeps the search inside the declaration, so the word "encoding" further down the feed is not
  // taken for it. Without a "?>", `close` is npos and the whole text is searched.
  const std::string_view declaration = bytes.substr(0, close);
  const std::size_t key = declaration.find("encoding");
  if (key == std::string_view::npos) return {};
  std::size_t at = key + 8;
  auto skipSpace = [&] {
    while (at < declaration.size() && (declaration[at] == ' ' || declaration[at] == '\t' ||
                                       declaration[at] == '\r' || declaration[at] == '\n')) {
      ++at;
    }
  };
  skipSpace();
  if (at >= declaration.size() || declaration[at] != '=') return {};
  ++at;
  skipSpace();
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return {};
  // The value ends at the same kind of quote that opened it; without one the declaration counts as
  // naming no encoding.
  const char quote = declaration[at++];
  const std::size_t end = declaration.find(quote, at);
  if (end == std::string_view::npos) return {};
  return std::string(declaration.substr(at, end - at));
}

Result<std::string_view, ReaderError> FeedEncoding::toUtf8(std::string_view bytes,
                                                          std::string_view charset,
                                                          std::string& converted) {
  if (startsWith(bytes, {0xEF, 0xBB, 0xBF})) return bytes;  // the reader skips the mark
  if (const auto wide = wideSignature(bytes)) {
    if (!convert(bytes.substr(wide->mark), wide->encoding, converted)) {
      return ReaderError::invalidFeed();
    }
    return std::string_view(converted);
  }
  // EBCDIC's "<?xm": no feed has been seen in it, and reading it would need the declaration
  // decoded first.
  if (startsWith(bytes, {0x4C, 0x6F, 0xA7, 0x94})) return ReaderError::invalidFeed();

  const std::string declared = asciiLowercased(declaredEncoding(bytes));
  if (!declared.empty()) {
    // No fallback here: bad bytes under a UTF-8 label are left for the XML reader to refuse, and
    // windows-1252 is not tried in their place.
    if (isUtf8Name(declared)) return bytes;
    // Eight-bit bytes labelled as a wide encoding cannot be what they say.
    if (isWideName(declared)) return ReaderError::invalidFeed();
    if (isWindows1252Name(declared)) {
      converted = fromWindows1252(bytes);
    } else if (!convert(bytes, declared.c_str(), converted)) {
      return ReaderError::invalidFeed();
    }
    return std::string_view(converted);
  }

  // Comes before the served charset, so valid UTF-8 is kept even when the server names another
  // encoding.
  if (Utf8::isValid(bytes)) return bytes;
  const std::string served = asciiLowercased(charset);
  // A served UTF-8 label is already disproved by the test above, and windows-1252 is left to the
  // table below, which cannot fail on a byte.
  if (!served.empty() && !isUtf8Name(served) && !isWideName(served) && !isWindows1252Name(served) &&
      convert(bytes, served.c_str(), converted)) {
    return std::string_view(converted);
  }
  converted = fromWindows1252(bytes);
  return std::string_view(converted);
}

}  // namespace vennic
