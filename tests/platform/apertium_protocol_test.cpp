/*
 * Checks with fixed tables how a text is framed for a translator and how its answer is read back,
 * with no translator running. A request is the escaped text, then `.[]` and a NUL; decoding gets
 * the answer without the NUL, takes out that mark and undoes the escapes. The word count is
 * checked on its own.
 */
#include "platform/apertium_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace vennic {
namespace {

using namespace std::string_literals;

TEST(ApertiumProtocol, requestsEscapeTheStreamFormatAndCarryTheirClosingBlank) {
  struct Case {
    std::string text;
    // Each value needs its `s` suffix: the literal holds a NUL, and a conversion from a plain C
    // string would stop there and lose it.
    std::string request;
  } cases[] = {
      {"Hola mundo", "Hola mundo.[]\0"s},
      {"", ".[]\0"s},
      {R"(\ [ ] ^ $ / @ < > { })", R"(\\ \[ \] \^ \$ \/ \@ \< \> \{ \}.[])" "\0"s},
      {"uno\ndos\r\n", "uno\ndos\r\n.[]\0"s},
      // A NUL would split the request in two; other controls mean nothing to a translator.
      {"a\0b\tc\x1b" "d\x7f" "e\xc2\x85" "f"s, "a b c d e f.[]\0"s},
      {"ni\xc3\xb1o \xe2\x80\x94 \xc2\xa0", "ni\xc3\xb1o \xe2\x80\x94 \xc2\xa0.[]\0"s},  // not C1: kept
      {"bad \xff byte", "bad \xef\xbf\xbd byte.[]\0"s},
  };
  for (const Case& c : cases) EXPECT_EQ(ApertiumProtocol::encodeRequest(c.text), c.request) << c.text;
}

TEST(ApertiumProtocol, answersLoseTheirClosingDotAndBlanksAndTheirEscapes) {
  struct Case {
    // One dot goes with the blank, so `....[]` keeps three of its four; an answer without the mark
    // stays as it is.
    std::string answer;
    std::string text;
  } cases[] = {
      {"Hello World.[]", "Hello World"},
      {"Hello..[]", "Hello."},  // the translation's own full stop stays
      {"....[]", "..."},
      {R"(x\@y.com \^hello\$ \{To\} 100\/200.[])", "x@y.com ^hello$ {To} 100/200"},
      {R"(To \<b\>c\<\/b\> d.[])", "To <b>c</b> d"},
      {R"(a \\.[])", R"(a \)"},
      {R"(an escaped dot\..[])", "an escaped dot."},
      {"foo\nBar\n.[]", "foo\nBar\n"},
      {"[]", ""},
      {"no closing blank", "no closing blank"},
      {"moved.[] after", "moved after"},
  };
  for (const Case& c : cases) EXPECT_EQ(ApertiumProtocol::decodeAnswer(c.answer), c.text) << c.answer;
}

TEST(ApertiumProtocol, wordsAreRunsOfNonSpace) {
  EXPECT_EQ(ApertiumProtocol::wordCount(""), 0u);
  EXPECT_EQ(ApertiumProtocol::wordCount("  \n "), 0u);
  EXPECT_EQ(ApertiumProtocol::wordCount("uno"), 1u);
  EXPECT_EQ(ApertiumProtocol::wordCount(" uno  dos\ntres\t"), 3u);
}

}  // namespace
}  // namespace vennic
