#include <gtest/gtest.h>

#include <string>

#include "platform/base64.h"

namespace vennic {
namespace {

// Every byte value at every offset of a block, and every tail length after a run of whole blocks.
TEST(Base64, LongTextsRoundTripAtEveryLength) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    const std::string_view part(bytes.data(), length);
    const std::string text = Base64::encode(part);
    ASSERT_EQ(text.size(), (length + 2) / 3 * 4);
    ASSERT_EQ(Base64::decode(text), std::string(part)) << length;
  }
  // Known texts long enough for the encoder's wide steps, each with another tail.
  EXPECT_EQ(Base64::encode("foobarbaz"), "Zm9vYmFyYmF6");
  EXPECT_EQ(Base64::encode("Many hands make light work."), "TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcmsu");
  EXPECT_EQ(Base64::encode("Many hands make light work"), "TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcms=");
  EXPECT_EQ(Base64::encode(std::string(12, '\xff') + "\xfb"), "////////////////+w==");
}

// Junk deep inside a long text is found as surely as in a short one.
TEST(Base64, RejectsJunkAnywhereInALongText) {
  const std::string good = Base64::encode(std::string(90, 'x'));  // 120 characters, no padding
  for (std::size_t at : {0u, 1u, 57u, 58u, 59u, 60u, 116u, 119u}) {
    for (char junk : {'=', '*', '\n', '-', '\x80', '\0'}) {
      std::string bad = good;
      bad[at] = junk;
      EXPECT_EQ(Base64::decode(bad), std::nullopt) << at << " " << int(junk);
    }
  }
  EXPECT_EQ(Base64::decode(good + "===="), std::nullopt);
  EXPECT_EQ(Base64::decode(good + "Zh=="), std::nullopt);  // padding bits set after whole blocks
}

}  // namespace
}  // namespace vennic
