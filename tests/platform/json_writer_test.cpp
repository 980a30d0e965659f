/*
 * Pins the exact bytes that JsonWriter produces. The static append functions are tested alone
 * through two small wrappers. For whole documents one sequence of calls is replayed on writers set
 * to compact, pretty or sorted output, and the results are compared as text. take() hands out the
 * finished document and leaves the writer ready for the next, which the reuse test depends on. A
 * streaming writer gets its sink before the first value and needs a flush() after the last, since
 * the rest of the text may still be held back; its joined chunks must equal what a plain writer
 * returns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "platform/json_writer.h"

namespace vennic {
namespace {

std::string stringLiteral(std::string_view text) {
  std::string out;
  JsonWriter::appendString(out, text);
  return out;
}

std::string numberText(double value) {
  std::string out;
  JsonWriter::appendNumber(out, value);
  return out;
}

TEST(JsonWriter, EscapesAsThePlatformEncoderDoes) {
  struct Case {
    // A view rather than a C string, so that the case starting with a NUL can state its length of
    // 3; measured up to its terminator it would be empty.
    std::string_view text;
    std::string_view json;
  } cases[] = {
      {"</p>", R"("<\/p>")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string_view("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"中文 é 😀", "\"中文 é 😀\""},
      {"", R"("")"},
  };
  for (const Case& c : cases) EXPECT_EQ(stringLiteral(c.text), c.json) << c.text;
}

// The escaping works on 16-byte blocks: compare it with a byte-at-a-time reference on texts
// with escapes at every position, of every length around the block sizes.
TEST(JsonWriter, BlockEscapingMatchesAByteByByteReference) {
  auto reference = [](std::string_view text) {
    std::string out = "\"";
    // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and do not pass the test for c <
    // 0x20.
    for (unsigned char c : text) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
    }
    return out + "\"";
  };
  // Ten characters, seven of which need an escape. The NUL is added apart, because construction
  // from a literal would stop at it.
  const std::string alphabet = std::string("ab/\"\\\n\x01\x1f ") + std::string(1, '\0');
  // A fixed start makes each run test the same texts, so a failure can be repeated.
  std::uint32_t seed = 12345;
  // Lengths 0 to 79 cover no block at all up to four whole blocks and a tail of 15 bytes.
  for (std::size_t length = 0; length < 80; ++length) {
    for (int round = 0; round < 20; ++round) {
      std::string text;
      for (std::size_t k = 0; k < length; ++k) {
        // A linear congruential step; the unsigned product wraps by definition. The pick comes
        // from the upper half, because the low bits of such a generator repeat after short
        // periods.
        seed = seed * 1103515245u + 12345u;
        // Mostly plain letters, so that clean blocks and dense ones both occur.
        const std::uint32_t pick = (seed >> 16) % 32;
        // Picks 0 to 9 take the alphabet and 10 to 31 a plain letter, so about 7 characters in 32
        // need an escape.
        text.push_back(pick < alphabet.size() ? alphabet[pick] : static_cast<char>('a' + pick % 26));
      }
      // Text already in the string must survive: appendString adds to it and does not replace it.
      std::string out = "x";
      JsonWriter::appendString(out, text);
      ASSERT_EQ(out, "x" + reference(text)) << testing::PrintToString(text);
    }
  }
  // Long runs, past the point where the escape counter is flushed.
  for (const std::string& text : {std::string(10000, '/'), std::string(5000, '\x01') + std::string(5000, '"')}) {
    // The outputs are much longer than the inputs: 10000 slashes give 20002 bytes with the quotes,
    // and the mixed text gives 5000 * 6 + 5000 * 2 + 2 = 40002.
    std::string out;
    JsonWriter::appendString(out, text);
    ASSERT_EQ(out, reference(text));
  }
}

// 0xFF occurs nowhere in UTF-8, so it becomes the three bytes of U+FFFD while the letters on both
// sides stay.
TEST(JsonWriter, InvalidUtf8IsReplacedSoTheOutputStaysValid) {
  EXPECT_EQ(stringLiteral("a\xffz"), "\"a\xEF\xBF\xBDz\"");
}

// No exponent is written whatever the magnitude. JSON has no spelling for NaN or infinity, so both
// are written as 0.
TEST(JsonWriter, NumbersAreShortestFixedDigits) {
  struct Case {
    double value;
    std::string_view json;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},  // "-0" reads back as +0, so a file written twice would differ
      {3, "3"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {730000000, "730000000"},          // never 7.3e+08
      {1e21, "1000000000000000000000"},  // still fixed
      {1.5e-7, "0.00000015"},
      {788918400.123, "788918400.123"},
      {-978307200, "-978307200"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(numberText(c.value), c.json) << c.value;
  // Extremes fit and read back.
  EXPECT_EQ(std::strtod(numberText(std::numeric_limits<double>::max()).c_str(), nullptr), std::numeric_limits<double>::max());
  // In fixed digits this is "0.", 323 zeros and a 5, while the maximum above has 309 digits before
  // the point; a buffer sized for ordinary numbers would hold neither.
  EXPECT_EQ(std::strtod(numberText(std::numeric_limits<double>::denorm_min()).c_str(), nullptr),
            std::numeric_limits<double>::denorm_min());
}

// The keys come in descending order at both levels, "b" before "a" and "z" before "y", so that the
// same calls give a different text once sorting is on. The empty object and array are there
// because the pretty form must keep them on one line.
void writeSample(JsonWriter& w) {
  w.beginObject();
  w.key("b");
  w.beginArray();
  w.integer(1);
  w.boolean(true);
  w.null();
  w.beginObject();
  w.endObject();
  w.beginArray();
  w.endArray();
  w.endArray();
  w.key("a");
  w.beginObject();
  w.key("z");
  w.string("x");
  w.key("y");
  w.number(0.5);
  w.endObject();
  w.endObject();
}

// The pretty form indents by two spaces, puts a space on both sides of the colon and ends without
// a line feed.
TEST(JsonWriter, CompactAndPrettyForms) {
  JsonWriter compact;
  writeSample(compact);
  EXPECT_EQ(compact.take(), R"({"b":[1,true,null,{},[]],"a":{"z":"x","y":0.5}})");

  JsonWriter pretty(JsonWriter::Style::pretty);
  writeSample(pretty);
  EXPECT_EQ(pretty.take(),
            "{\n"
            "  \"b\" : [\n"
            "    1,\n"
            "    true,\n"
            "    null,\n"
            "    {},\n"
            "    []\n"
            "  ],\n"
            "  \"a\" : {\n"
            "    \"z\" : \"x\",\n"
            "    \"y\" : 0.5\n"
            "  }\n"
            "}");
}

// Sorting reaches the nested object as well, while the elements of the array keep the order in
// which they were written.
TEST(JsonWriter, SortedKeysReorderEveryObjectInBothForms) {
  JsonWriter compact(JsonWriter::Style::compact, true);
  writeSample(compact);
  EXPECT_EQ(compact.take(), R"({"a":{"y":0.5,"z":"x"},"b":[1,true,null,{},[]]})");

  JsonWriter pretty(JsonWriter::Style::pretty, true);
  writeSample(pretty);
  EXPECT_EQ(pretty.take(),
            "{\n"
            "  \"a\" : {\n"
            "    \"y\" : 0.5,\n"
            "    \"z\" : \"x\"\n"
            "  },\n"
            "  \"b\" : [\n"
            "    1,\n"
            "    true,\n"
            "    null,\n"
            "    {},\n"
            "    []\n"
            "  ]\n"
            "}");
}

TEST(JsonWriter, SortIsByRawKeyBytes) {
  // Byte order: upper case before lower case, a prefix first, and the order of raw keys rather
  // than of their escaped forms ("/" is written "\/", but sorts as 0x2F, before "0").
  JsonWriter w(JsonWriter::Style::compact, true);
  w.beginObject();
  // Sorted by its escaped form, "/" would start with the backslash, 0x5C, and land between "B" and
  // "b". "é" starts with 0xC3 and so follows all the ASCII keys.
  for (std::string_view k : {"isStarred", "isReadLater", "isRead", "b", "B", "0", "/", "é"}) {
    w.key(k);
    // The value is the raw length of its key, so a value that did not move along with its key
    // would show: "/" has 1, not the 2 of its escaped form, and "é" has 2 bytes.
    w.integer(static_cast<std::int64_t>(k.size()));
  }
  w.endObject();
  EXPECT_EQ(w.take(), R"({"\/":1,"0":1,"B":1,"b":1,"isRead":6,"isReadLater":11,"isStarred":9,"é":2})");
}

// Each take() must leave no nesting, pending comma or sorting state behind, or the next document
// would be damaged.
TEST(JsonWriter, ReusedWriterStartsAfresh) {
  JsonWriter w(JsonWriter::Style::compact, true);
  w.beginObject();
  w.key("b");
  w.integer(1);
  w.key("a");
  w.integer(2);
  w.endObject();
  EXPECT_EQ(w.take(), R"({"a":2,"b":1})");
  // A bare value is a whole document too.
  w.boolean(false);
  EXPECT_EQ(w.take(), "false");
  w.beginArray();
  // Raw text goes in unchanged, but counts as an element: the writer still puts the comma before
  // the string that follows.
  w.raw(R"({"k":1})");
  w.string("s");
  w.endArray();
  EXPECT_EQ(w.take(), R"([{"k":1},"s"])");
}

}  // namespace
}  // namespace vennic

namespace vennic {
namespace {

TEST(JsonWriter, Base64SlashesEscapedOrPlain) {
  JsonWriter escaped;
  JsonWriter plain(JsonWriter::Style::compact, false, JsonWriter::Base64Slashes::plain);
  // Pointers, so that the loop drives the two writers themselves and not copies of them.
  for (JsonWriter* w : {&escaped, &plain}) {
    w->beginArray();
    // The bytes FF FE 3F split into the six-bit values 63, 63, 56 and 63, which are "//4/": three
    // slashes in one short text.
    w->base64("\xff\xfe?");
    w->string("a/b");  // only Base64 texts keep their slashes
    w->endArray();
  }
  EXPECT_EQ(escaped.take(), R"(["\/\/4\/","a\/b"])");
  EXPECT_EQ(plain.take(), R"(["//4/","a\/b"])");
}

// A streamed document arrives whole, in chunks cut between values; once the sink says stop,
// nothing more reaches it.
TEST(JsonWriter, StreamedDocumentArrivesWholeAndStops) {
  auto write = [](JsonWriter& w) {
    w.beginObject();
    w.key("list");
    w.beginArray();
    for (int i = 0; i < 50; ++i) w.string("value " + std::to_string(i));
    w.endArray();
    w.endObject();
  };
  JsonWriter whole;
  write(whole);
  const std::string expected = whole.take();

  std::vector<std::string> chunks;
  JsonWriter streamed;
  // The sink returns true to go on. The limit is set before anything is written, so the whole
  // document passes through the sink.
  streamed.streamTo([&](std::string_view chunk) { chunks.emplace_back(chunk); return true; }, 64);
  write(streamed);
  streamed.flush();
  std::string joined;
  for (const std::string& chunk : chunks) {
    // 64 is where a chunk becomes due, not a strict maximum: a value is not split, and the longest
    // one here takes 11 bytes with its comma.
    EXPECT_LT(chunk.size(), 64u + 16u);
    joined += chunk;
  }
  // The document has 550 bytes, so chunks below 80 bytes number at least seven.
  EXPECT_GT(chunks.size(), 5u);
  EXPECT_EQ(joined, expected);

  int calls = 0;
  JsonWriter stopping;
  // True on the first call and false on the second. Calls made after the refusal would still be
  // counted, so a final count of 2 shows that neither the later values nor flush() reached the
  // sink.
  stopping.streamTo([&](std::string_view) { return ++calls < 2; }, 64);
  write(stopping);
  stopping.flush();
  EXPECT_TRUE(stopping.stopped());
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace vennic
