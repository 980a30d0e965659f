/*
 * Checks the small text formats at the program's edges: UTF-8 repair and trimming, UUIDs, Base64
 * and SHA-256. The parsers are strict and report a refusal as an empty optional, whereas UTF-8
 * repair accepts any bytes and returns valid text. Several tests run both directions on one value,
 * so that writing and reading are held to the same form.
 */
#include <gtest/gtest.h>

#include "platform/base64.h"
#include "platform/sha256.h"
#include "platform/utf8.h"
#include "platform/uuid.h"

namespace vennic {
namespace {

const std::string kR = "\xEF\xBF\xBD";  // U+FFFD

// A sequence that starts well and breaks off gives one replacement for all its bytes, so E4 B8
// gives one. A byte that cannot follow its lead ends the sequence at once: E0 80 AF gives three,
// since 80 is not allowed after E0 and neither remaining byte can start a character.
TEST(Utf8, ReplacesEachMaximalBadSubpartOnce) {
  struct Case {
    std::string_view input;
    std::string expected;
  } cases[] = {
      {"plain", "plain"},
      {"中文😀é", "中文😀é"},
      {"a\x80z", "a" + kR + "z"},                       // stray continuation byte
      {"\xC0\xAF", kR + kR},                            // overlong "/": C0 never starts a sequence
      {"\xE0\x80\xAF", kR + kR + kR},                   // overlong three-byte form
      {"\xED\xA0\x80", kR + kR + kR},                   // a surrogate
      {"\xF4\x90\x80\x80", kR + kR + kR + kR},          // past U+10FFFF
      {"\xE4\xB8", kR},                                 // cut off at the end: one replacement
      {"\xE4\xB8x", kR + "x"},                          // cut off before an ASCII byte
      {"\xF0\x9F\x98", kR},                             // emoji missing its last byte
      {"\xFF\xFE", kR + kR},
      {std::string_view("a\0b", 3), std::string("a\0b", 3)},  // NUL is valid text
  };
  for (const Case& c : cases) {
    std::string repaired = Utf8::makeValid(c.input);
    EXPECT_EQ(repaired, c.expected) << testing::PrintToString(std::string(c.input));
    EXPECT_TRUE(Utf8::isValid(repaired));
    // Text is valid exactly when repairing it changes nothing, so the check and the repair must
    // agree on each case.
    EXPECT_EQ(Utf8::isValid(c.input), repaired == c.input);
  }
  // C3 needs one more byte, and the text ends before it. The replacement is longer than what it
  // replaces, so the string has to grow in place.
  std::string text = "ok\xC3";
  Utf8::makeValidInPlace(text);
  EXPECT_EQ(text, "ok" + kR);
}

// Unicode's White_Space, all of it and nothing else: the zero-width space and the byte order
// mark are no spaces, nor is a broken sequence.
TEST(Utf8, WhiteSpaceIsUnicodesAndTrimsAtBothEnds) {
  // For the run U+2000 to U+200A the two ends are tested; U+200B, just past it, is among the
  // refusals below.
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029,
                     0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(Utf8::isWhiteSpace(c)) << std::hex << static_cast<std::uint32_t>(c);
  }
  for (char32_t c : {0x08, 0x1C, 0x21, 0x180E, 0x200B, 0x2060, 0xFEFF, 0x3001}) {
    EXPECT_FALSE(Utf8::isWhiteSpace(c)) << std::hex << static_cast<std::uint32_t>(c);
  }
  // Only the ends are trimmed; the space between the letters stays.
  EXPECT_EQ(Utf8::trimmed("\u3000\v a b\u2028\r\n"), "a b");
  // C2 is the first byte of U+0085 and U+00A0, both white space, but alone it is a broken sequence
  // and must stop the trimming.
  EXPECT_EQ(Utf8::trimmed("\xC2 x \xC2"), "\xC2 x \xC2");
  EXPECT_TRUE(Utf8::isBlank(""));
  EXPECT_TRUE(Utf8::isBlank("\u00A0\t\v"));
  EXPECT_FALSE(Utf8::isBlank("\u200B"));
}

TEST(Uuid, ParsesOnlyTheCanonicalFormAndWritesUpperCase) {
  auto id = Uuid::parse("e621e1f8-C36C-495a-93fc-0c247a3e6e5f");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  // Lower-case input and its upper-case text parse to equal values, so comparison does not depend
  // on how the id was written.
  EXPECT_EQ(Uuid::parse(id->text()), id);
  // Missing or misplaced hyphens, braces, a digit too few or too many, a wrong separator, a letter
  // that is no hex digit and a leading space are all refused.
  for (std::string_view bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
                               "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF",
                               "E621E1F8-C36C-495A-93FC_0C247A3E6E5F", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                               " E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F-8C36C-495A-93FC-0C247A3E6E5F"}) {
    EXPECT_FALSE(Uuid::parse(bad)) << bad;
  }
  Uuid a = Uuid::random();
  EXPECT_NE(a, Uuid::random());
  // The two groups before it take 8 + 1 + 4 + 1 characters, so index 14 is the first digit of the
  // third group, which holds the version.
  EXPECT_EQ(a.text()[14], '4');  // version 4
}

TEST(Base64, RoundTripsEveryPaddingLength) {
  // The last case needs its length of 3 given, because it ends in a NUL that belongs to the data.
  struct Case {
    std::string_view bytes;
    std::string_view text;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
               {"true", "dHJ1ZQ=="}, {"false", "ZmFsc2U="}, {std::string_view("\xff\xfe\x00", 3), "//4A"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Base64::encode(c.bytes), c.text);
    EXPECT_EQ(Base64::decode(c.text), std::string(c.bytes));
  }
}

// Each byte sequence has one accepted text. "Zh==" is refused although its first eight bits are
// those of "Zg==": the bits left over from the "h" are not zero, and "Zm9=" fails for the same
// reason. The URL alphabet, white space and missing or extra padding are refused as well.
TEST(Base64, RejectsAnythingButTheCanonicalForm) {
  for (std::string_view bad : {"Zg", "Zg=", "Zm9v\n", " Zm9v", "Zm 9v", "Zm9v====", "Z===", "Zg==Zg==",
                               "Zm=v", "Zh==", "Zm9=", "Zm-_", "Zm9v*AAA"}) {
    EXPECT_EQ(Base64::decode(bad), std::nullopt) << bad;
  }
}

TEST(Sha256, KnownVectors) {
  EXPECT_EQ(Sha256::hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256::hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace vennic
