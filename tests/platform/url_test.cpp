/*
 * Checks that Url accepts absolute addresses only, keeps their text as written apart from outer
 * white space, and splits and resolves them without normalizing. The parsed object offers
 * convenient forms, such as the lower-case scheme, while parts() and split() give the pieces as
 * they stand in the text. Resolution is tested with a base whose unusual letter case must come
 * through unchanged.
 */
#include <gtest/gtest.h>

#include "platform/url.h"

namespace vennic {
namespace {

TEST(Url, KeepsTheTrimmedTextExactly) {
  // Host case, percent escapes and non-ASCII text all stay, and a scheme with nothing after its
  // colon is enough to be absolute.
  for (std::string_view text : {"HTTPS://Example.COM/Path/%7Euser?Q=1#Frag", "http://例子.测试/路径",
                                "http://xn--fsq.com/", "mailto:someone@example.com", "urn:isbn:0451450523",
                                "http://[::1]:8080/a", "feed:https://example.com/rss", "http:"}) {
    auto url = Url::parse(text);
    ASSERT_TRUE(url) << text;
    EXPECT_EQ(url->text(), text);
  }
  EXPECT_EQ(Url::parse("  \thttps://example.com/a \n")->text(), "https://example.com/a");
}

// Outer white space is trimmed, but inside it is refused, including the Unicode spaces U+3000 and
// U+00A0. A bad percent escape, a port above 65535, an unclosed bracket, DEL and invalid UTF-8 are
// refused too.
TEST(Url, RejectsWhatIsNoAbsoluteAddress) {
  for (std::string_view text : {"", "   ", "example.com/feed", "/relative/path", "//example.com/x",
                                "http://exa mple.com/", "http://example.com/a b", "http://example.com/\ta",
                                "http://exa\xE3\x80\x80mple.com/", "http://example.com/\xC2\xA0",
                                "1http://example.com", "ht tp://example.com", "http://example.com/%zz",
                                "http://example.com:99999/", "http://[::1/", "http://example.com/\x7f",
                                "http://example.com/\xff"}) {
    EXPECT_FALSE(Url::parse(text)) << text;
  }
}

TEST(Url, Components) {
  auto url = Url::parse("HTTPS://user:pw@Example.COM:8443/A/%7Eb?q#f");
  ASSERT_TRUE(url);
  // Lower case here, although the text and parts() below keep "HTTPS"; the host keeps its case in
  // both.
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->host(), "Example.COM");
  EXPECT_EQ(url->path(), "/A/%7Eb");
  EXPECT_TRUE(url->isHttp());
  // host() takes the brackets off an IPv6 address, whereas split() further down leaves them on.
  EXPECT_EQ(Url::parse("http://[::1]:80/")->host(), "::1");
  // There is no "//" and so no authority: what follows the colon is the path, and the "@" in it
  // separates nothing.
  EXPECT_EQ(Url::parse("mailto:a@b")->host(), "");
  EXPECT_EQ(Url::parse("mailto:a@b")->path(), "a@b");
  EXPECT_FALSE(Url::parse("ftp://example.com/")->isHttp());

  const Url::Parts parts = url->parts();
  EXPECT_EQ(parts.scheme, "HTTPS");
  EXPECT_EQ(parts.authority, "user:pw@Example.COM:8443");
  EXPECT_EQ(parts.host, "Example.COM");
  EXPECT_EQ(parts.query, "q");
  EXPECT_EQ(parts.fragment, "f");
  // The user part ends at the last "@", so "a@b" is dropped, and the colons inside the brackets
  // are not taken for the one before the port.
  EXPECT_EQ(Url::split("//a@b@[FE80::1]:8/x").host, "[FE80::1]");
  // A "#" with nothing after it gives an empty fragment, which is not the same as having none.
  EXPECT_EQ(Url::split("?q#").fragment, "");
  // A colon after the first slash belongs to the path and ends no scheme.
  EXPECT_FALSE(Url::split("a/b:c").scheme);
  EXPECT_EQ(Url::withoutOuterSlashes("//a/b//"), "a/b");
}

TEST(Url, ResolvesOnlyRelativeReferencesAndRewritesNothingElse) {
  auto base = Url::parse("HTTP://Example.COM/b/c/d;p?q");
  ASSERT_TRUE(base);
  // A relative path replaces what follows the last slash of the base, here "d;p?q". Then dot
  // segments are removed, and those that would climb above the root are dropped, so "../../../g"
  // ends at "/g". The query of the base survives only when the reference has neither path nor
  // query, as with "#s" and the empty reference.
  struct Case {
    std::string_view reference;
    std::string_view expected;
  } cases[] = {
      // RFC 3986 section 5.4, on a base whose scheme and host case must survive.
      {"g", "HTTP://Example.COM/b/c/g"},
      {"./g", "HTTP://Example.COM/b/c/g"},
      {"g/", "HTTP://Example.COM/b/c/g/"},
      {"/g", "HTTP://Example.COM/g"},
      {"//g", "HTTP://g"},
      {"?y", "HTTP://Example.COM/b/c/d;p?y"},
      {"g?y", "HTTP://Example.COM/b/c/g?y"},
      {"#s", "HTTP://Example.COM/b/c/d;p?q#s"},
      {"", "HTTP://Example.COM/b/c/d;p?q"},
      {".", "HTTP://Example.COM/b/c/"},
      {"..", "HTTP://Example.COM/b/"},
      {"../..", "HTTP://Example.COM/"},
      {"../../../g", "HTTP://Example.COM/g"},
      {"/./g", "HTTP://Example.COM/g"},
      {"g;x=1/../y", "HTTP://Example.COM/b/c/y"},
      {"%7Ex/路径", "HTTP://Example.COM/b/c/%7Ex/路径"},
      {"  g  ", "HTTP://Example.COM/b/c/g"},
      // An absolute reference keeps its own trimmed text, dots and all.
      {" HTTPS://Other.ORG/./a/../%7E ", "HTTPS://Other.ORG/./a/../%7E"},
  };
  for (const Case& c : cases) {
    auto resolved = base->resolve(c.reference);
    ASSERT_TRUE(resolved) << c.reference;
    EXPECT_EQ(resolved->text(), c.expected) << c.reference;
  }
  // This base has a host but an empty path, so a slash must be put before "a", or it would run
  // into the host name.
  EXPECT_EQ(Url::parse("http://例子.测试")->resolve("a")->text(), "http://例子.测试/a");
  // A reference must pass the same checks as an address; inner spaces and bad percent escapes make
  // the whole resolution fail.
  EXPECT_FALSE(base->resolve("a b"));
  EXPECT_FALSE(base->resolve("%zz"));
}

}  // namespace
}  // namespace vennic
