#include "platform/json_writer.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/base64.h"
#include "platform/huge_pages.h"
#include "platform/utf8.h"

namespace vennic {
namespace {

// For each byte: 0 when it is written as it is, else the letter of its short escape, or 'u' for
// the \u00xx form.
constexpr std::array<char, 256> makeEscapes() {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\f'] = 'f';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['\t'] = 't';
  table['"'] = '"';
  table['\\'] = '\\';
  table['/'] = '/';
  return table;
}
constexpr std::array<char, 256> kEscapes = makeEscapes();

constexpr char kHexDigits[] = "0123456789abcdef";

// How many bytes each input byte adds when escaped: 1 for a short escape, 5 for \u00xx.
constexpr std::array<std::uint8_t, 256> makeExtra() {
  std::array<std::uint8_t, 256> extra{};
  for (int c = 0; c < 256; ++c) {
    const char e = kEscapes[c];
    extra[c] = e == 0 ? 0 : e == 'u' ? 5 : 1;
  }
  return extra;
}
constexpr std::array<std::uint8_t, 256> kExtra = makeExtra();

#if defined(__SSE2__)
// The bytes of a 16-byte block that need an escape, as a bit mask; `controls` gets those below
// 0x20 (rare in text, and the only ones whose escape can be longer than two bytes).
inline unsigned escapeMask(__m128i block, unsigned& controls) {
  const __m128i quote = _mm_cmpeq_epi8(block, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'));
  const __m128i slash = _mm_cmpeq_epi8(block, _mm_set1_epi8('/'));
  // x <= 0x1F exactly when max(x, 0x1F) == 0x1F, compared unsigned.
  const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(block, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
  controls = static_cast<unsigned>(_mm_movemask_epi8(low));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), _mm_or_si128(slash, low))));
}
#endif

std::size_t escapedSize(const unsigned char* p, std::size_t n) {
  std::size_t size = n;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Per-byte counters of two-byte escapes, summed before any of them can overflow.
  const __m128i zero = _mm_setzero_si128();
  __m128i counts = zero;
  int blocks = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    unsigned controls = 0;
    if (escapeMask(block, controls) == 0) continue;
    if (controls != 0) {
      for (std::size_t k = i; k < i + 16; ++k) size += kExtra[p[k]];
      continue;
    }
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                                   _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))),
                                      _mm_cmpeq_epi8(block, _mm_set1_epi8('/')));
    counts = _mm_sub_epi8(counts, hits);  // each hit is -1
    if (++blocks == 255) {
      const __m128i sums = _mm_sad_epu8(counts, zero);
      size += static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
      counts = zero;
      blocks = 0;
    }
  }
  const __m128i sums = _mm_sad_epu8(counts, zero);
  size += static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
#endif
  for (; i < n; ++i) size += kExtra[p[i]];
  return size;
}

inline char* writeEscape(char* w, unsigned char c) {
  const char e = kEscapes[c];
  *w++ = '\\';
  if (e == 'u') {
    *w++ = 'u';
    *w++ = '0';
    *w++ = '0';
    *w++ = kHexDigits[c >> 4];
    *w++ = kHexDigits[c & 0xF];
  } else {
    *w++ = e;
  }
  return w;
}

void appendEscaped(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const std::size_t start = out.size();
  const std::size_t size = escapedSize(p, n) + 2;
  // Size the output exactly first (with room for one stray 16-byte store past the end, taken
  // back at the end), then write into it without further checks.
  constexpr std::size_t kSlack = 16;
  out.resize(start + size + kSlack);
  char* w = out.data() + start;
  *w++ = '"';
  std::size_t i = 0;
#if defined(__SSE2__)
  // Blocks are read 16 bytes at a time; the piece before each escape is copied with one 16-byte
  // load from where it starts, so stop while such a load still lies inside the text.
  while (i + 32 <= n) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    unsigned controls = 0;
    unsigned mask = escapeMask(block, controls);
    if (mask == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w), block);
      w += 16;
      i += 16;
      continue;
    }
    std::size_t done = 0;
    while (mask != 0) {
      const std::size_t at = static_cast<std::size_t>(__builtin_ctz(mask));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + done)));
      w += at - done;
      w = writeEscape(w, p[i + at]);
      done = at + 1;
      mask &= mask - 1;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + done)));
    w += 16 - done;
    i += 16;
  }
#endif
  for (; i < n; ++i) {
    const unsigned char c = p[i];
    if (kEscapes[c] == 0) {
      *w++ = static_cast<char>(c);
    } else {
      w = writeEscape(w, c);
    }
  }
  *w++ = '"';
  out.resize(start + size);
}

}  // namespace

JsonWriter::JsonWriter(Style style, bool sortKeys, Base64Slashes base64Slashes)
    : style_(style), sortKeys_(sortKeys), base64Slashes_(base64Slashes) {}

void JsonWriter::reserve(std::size_t bytes) {
  if (bytes <= out_.capacity()) return;
  if (out_.empty()) {
    std::string fresh;
    fresh.reserve(bytes);
    adviseHugePages(fresh.data(), fresh.capacity());
    out_ = std::move(fresh);
  } else {
    out_.reserve(bytes);
  }
}

void JsonWriter::appendString(std::string& out, std::string_view text) {
  if (simdjson::validate_utf8(text.data(), text.size())) {
    appendEscaped(out, text);
  } else {
    appendEscaped(out, Utf8::makeValid(text));
  }
}

void JsonWriter::appendNumber(std::string& out, double value) {
  // Negative zero is written as 0: the reader takes "-0" for the integer 0, so a "-0" would
  // come back as +0 and a value written again would not give the same bytes.
  if (!std::isfinite(value) || value == 0) {
    out.push_back('0');
    return;
  }
  // Fixed notation of the shortest round-trip digits: at most 309 integral digits, or 324
  // fractional ones for the smallest subnormal.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) {
    out.push_back('0');
    return;
  }
  out.append(buffer, end);
}

void JsonWriter::newline(std::size_t depth) {
  out_.push_back('\n');
  out_.append(depth * 2, ' ');
}

void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (depth_ == 0) return;
  Frame& frame = frames_[depth_ - 1];
  if (frame.count > 0) out_.push_back(',');
  if (style_ == Style::pretty) newline(depth_);
  ++frame.count;
}

void JsonWriter::beginObject() {
  beforeValue();
  out_.push_back('{');
  if (frames_.size() == depth_) frames_.emplace_back();
  Frame& frame = frames_[depth_++];
  frame.isObject = true;
  frame.count = 0;
  frame.unsorted = false;
  frame.members.clear();
}

void JsonWriter::beginArray() {
  beforeValue();
  out_.push_back('[');
  if (frames_.size() == depth_) frames_.emplace_back();
  Frame& frame = frames_[depth_++];
  frame.isObject = false;
  frame.count = 0;
  frame.unsorted = false;
  frame.members.clear();
}

void JsonWriter::key(std::string_view name) {
  if (depth_ == 0) return;  // a key outside an object is the caller's bug; keep the output valid
  Frame& frame = frames_[depth_ - 1];
  if (sortKeys_ && frame.count > 0) frame.members.back().end = out_.size();
  if (frame.count > 0) out_.push_back(',');
  if (style_ == Style::pretty) newline(depth_);
  if (sortKeys_) {
    if (frame.count > 0 && name < frame.members.back().key) frame.unsorted = true;
    Member& member = frame.members.emplace_back();
    member.key.assign(name);
    member.start = out_.size();
  }
  ++frame.count;
  appendString(out_, name);
  out_.append(style_ == Style::pretty ? " : " : ":");
  afterKey_ = true;
}

void JsonWriter::sortMembers(Frame& frame) {
  std::vector<Member>& members = frame.members;
  std::vector<std::size_t> order(members.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return members[a].key < members[b].key; });
  // Every member of one object is preceded by the same separator and its bytes do not depend on
  // where it stands, so the members can be moved as whole byte ranges.
  std::string separator = ",";
  if (style_ == Style::pretty) {
    separator.push_back('\n');
    separator.append(depth_ * 2, ' ');
  }
  const std::size_t first = members.front().start;
  const std::size_t last = members.back().end;
  scratch_.clear();
  scratch_.reserve(last - first);
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0) scratch_.append(separator);
    const Member& m = members[order[i]];
    scratch_.append(out_, m.start, m.end - m.start);
  }
  std::memcpy(out_.data() + first, scratch_.data(), scratch_.size());
}

void JsonWriter::endObject() {
  if (depth_ == 0) return;
  Frame& frame = frames_[depth_ - 1];
  if (afterKey_) {  // a key without a value: the caller's bug; keep the output valid
    null();
  }
  if (sortKeys_ && frame.count > 0) {
    frame.members.back().end = out_.size();
    if (frame.unsorted) sortMembers(frame);
  }
  if (style_ == Style::pretty && frame.count > 0) newline(depth_ - 1);
  out_.push_back('}');
  --depth_;
  afterValue();
}

void JsonWriter::endArray() {
  if (depth_ == 0) return;
  Frame& frame = frames_[depth_ - 1];
  if (style_ == Style::pretty && frame.count > 0) newline(depth_ - 1);
  out_.push_back(']');
  --depth_;
  afterValue();
}

void JsonWriter::string(std::string_view text) {
  beforeValue();
  appendString(out_, text);
  afterValue();
}

void JsonWriter::number(double value) {
  beforeValue();
  appendNumber(out_, value);
  afterValue();
}

void JsonWriter::integer(std::int64_t value) {
  beforeValue();
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  out_.append(buffer, end);
  afterValue();
}

void JsonWriter::boolean(bool value) {
  beforeValue();
  out_.append(value ? "true" : "false");
  afterValue();
}

void JsonWriter::null() {
  beforeValue();
  out_.append("null");
  afterValue();
}

void JsonWriter::raw(std::string_view json) {
  beforeValue();
  out_.append(json);
  afterValue();
}

void JsonWriter::base64(std::string_view bytes) {
  beforeValue();
  if (base64Slashes_ == Base64Slashes::plain) {
    // The alphabet needs no escape but for "/", which JSON does not require.
    out_.push_back('"');
    Base64::append(out_, bytes);
    out_.push_back('"');
  } else {
    appendEscaped(out_, Base64::encode(bytes));
  }
  afterValue();
}

void JsonWriter::streamTo(std::function<bool(std::string_view)> sink, std::size_t chunkBytes) {
  if (sortKeys_) return;  // the caller's bug: the whole document stays in the writer
  sink_ = std::move(sink);
  chunkBytes_ = chunkBytes;
  stopped_ = false;
}

void JsonWriter::flush() {
  if (!sink_) return;
  if (!stopped_ && !out_.empty() && !sink_(out_)) stopped_ = true;
  out_.clear();
}

std::string JsonWriter::take() {
  std::string result = std::move(out_);
  out_.clear();
  depth_ = 0;
  afterKey_ = false;
  return result;
}

}  // namespace vennic
