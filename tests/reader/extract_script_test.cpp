/*
 * Feeds sample articles and hostile markup to the extraction script and checks the blocks that
 * come back. The article tests compare whole block lists through expectBlocks(), while the hostile
 * ones check rules that must hold whatever the blocks are, through expectOnlyAllowedMarkup() and a
 * search for forbidden text. Both go through the fixture's extract(), which waits for the result
 * and turns a failure into a recorded test error with an empty list.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "attack_strings.h"
#include "reader/content_extractor.h"
#include "web_test_support.h"

namespace vennic {
namespace {

// The bundled extraction script over real-shaped articles and hostile markup.
class ExtractScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::startGtk()) GTEST_SKIP() << "no display";
    // One extractor serves a whole test, so the attack loop sends its articles through the same
    // object one after another.
    extractor = std::make_unique<ContentExtractor>();
  }

  std::vector<ContentBlock> extract(std::string html, std::string base = "https://blog.example.com/2024/05/post.html") {
    auto result = runUntilComplete(extractor->extract(std::move(html), *Url::parse(base), CancellationToken()));
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the caller goes on with an empty list.
    EXPECT_TRUE(result) << result.error().message;
    return result ? std::move(result).value() : std::vector<ContentBlock>{};
  }
  static std::string fixture(const std::string& name) {
    // A file that cannot be opened yields an empty string and no error here; the test then fails
    // on the block count.
    std::ifstream in(std::string(VENNIC_TEST_DATA) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::unique_ptr<ContentExtractor> extractor;
};

struct Expected {
  std::string kind;
  std::string text;
  std::optional<std::string> html = std::nullopt;  // checked when given
  // Compared in every case, unlike the html: leaving it out demands a block without an image
  // address.
  std::optional<std::string> imageURL = std::nullopt;
};

void expectBlocks(const std::vector<ContentBlock>& blocks, const std::vector<Expected>& expected) {
  // Ends the function on a mismatch, since the loop below indexes both lists by the same number.
  ASSERT_EQ(blocks.size(), expected.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE("block " + std::to_string(i));
    // Ids count up from b0 in document order with no gaps.
    EXPECT_EQ(blocks[i].id, "b" + std::to_string(i));
    EXPECT_EQ(blocks[i].kind, expected[i].kind);
    EXPECT_EQ(blocks[i].text, expected[i].text);
    if (expected[i].html) {
      EXPECT_EQ(blocks[i].html.str(), *expected[i].html);
    }
    EXPECT_EQ(blocks[i].imageURL, expected[i].imageURL);
  }
}

// In the code block the text keeps its line breaks and a plain "<", while the html carries the
// same character as "&lt;".
TEST_F(ExtractScriptTest, CodeAndLists) {
  expectBlocks(extract(fixture("code_and_lists.html")),
               {{"h1", "Parsing feeds fast", "Parsing feeds fast"},
                {"p", "Feeds come in RSS and Atom.", "Feeds come in <code>RSS</code> and <strong>Atom</strong>."},
                {"h2", "The loop"},
                {"pre", "for (int i = 0; i < n; ++i) {\n    parse(items[i]);\n}",
                 "for (int i = 0; i &lt; n; ++i) {\n    parse(items[i]);\n}"},
                {"p", "First, read the header.", "First, <em>read</em> the header."},
                {"p", "Then the items:"},
                {"p", "titles"},
                {"p", "dates"},
                {"blockquote", "Premature optimisation is the root of all evil."},
                {"blockquote", "— Knuth"},
                {"h4", "Small heading"},
                {"p", "cell one"},
                {"p", "cell two"}});
}

// An empty html string here is compared, unlike an omitted one, so image blocks must have no
// markup. An image within running text stays in its paragraph's html instead of becoming a block.
TEST_F(ExtractScriptTest, FiguresAndImages) {
  expectBlocks(extract(fixture("figures_and_images.html"), "https://blog.example.com/2024/post.html"),
               {{"p", "Intro text."},
                {"image", "A cat", "", "https://blog.example.com/images/cat.jpg"},
                {"figcaption", "The cat, sleeping.", "The <em>cat</em>, sleeping."},
                {"image", "Dog", "", "https://blog.example.com/2024/images/dog.png"},  // its fallback copy is one
                {"p", "Text with an inline icon.",
                 "Text with an inline <img src=\"https://cdn.example.com/icon.png\" alt=\"icon\"> icon."},
                {"image", "", "", "https://blog.example.com/2024/photo.jpg"}});
}

// "mail" and "nothing" must come out as bare words without a link around them. In a kept address
// "&" is written "&amp;" and the quotes appear as %22, so the value cannot end its attribute
// early.
TEST_F(ExtractScriptTest, RelativeLinks) {
  expectBlocks(
      extract(fixture("relative_links.html")),
      {{"p", "See about, the archive, notes, a file, mail, nothing and elsewhere.",
        "See <a href=\"https://blog.example.com/about\">about</a>, "
        "<a href=\"https://blog.example.com/2024/archive/\">the archive</a>, "
        "<a href=\"https://blog.example.com/2024/05/post.html#notes\">notes</a>, "
        "<a href=\"https://cdn.example.com/file.pdf\">a file</a>, mail, nothing and "
        "<a href=\"https://other.example/x?a=1&amp;b=%222%22\">elsewhere</a>."},
       {"p", "HTML with style.",
        "<abbr title=\"HyperText Markup Language\">HTML</abbr> with <span>style</span>."}});
}

TEST_F(ExtractScriptTest, DeepNestingAndUniqueIds) {
  std::string html;
  // Opens 40,000 nested elements and closes none of them.
  for (int i = 0; i < 20000; ++i) html += "<div><span>";
  html += "deep";
  for (int i = 0; i < 300; ++i) html += "<p>p" + std::to_string(i) + "</p>";
  const auto blocks = extract(html);
  // One block for the loose text "deep" and 300 for the paragraphs.
  ASSERT_EQ(blocks.size(), 301u);
  EXPECT_EQ(blocks[0].text, "deep");
  std::set<std::string> ids;
  for (const ContentBlock& block : blocks) ids.insert(block.id);
  // The set drops duplicates, so equal sizes mean that no id occurs twice.
  EXPECT_EQ(ids.size(), blocks.size());
}

// Every tag of a block's html is an allowed inline element with allowed attributes only, every
// address in it absolute http or https.
void expectOnlyAllowedMarkup(const ContentBlock& block) {
  // Group 1 is the closing slash, group 2 the element name and group 3 the run of attributes.
  // Values may hold no quote or angle bracket, and an attribute outside the four names, such as
  // onclick, makes the whole match fail.
  static const std::regex kTag(
      R"re(<(/?)(a|b|strong|i|em|u|s|code|kbd|br|sub|sup|small|mark|q|cite|abbr|del|ins|img|span)((?: (?:href|src|alt|title)="[^"<>]*")*)>)re");
  static const std::regex kAddress(R"re( (href|src)="([^"]*)")re");
  const std::string& html = block.html.str();
  // A "<" in the text must be escaped, so each raw one found has to begin an allowed tag. If a
  // value held a ">", the piece cut off there would fail the match rather than slip through.
  for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    const std::size_t end = html.find('>', at);
    ASSERT_NE(end, std::string::npos) << html;
    const std::string tag = html.substr(at, end - at + 1);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(tag, match, kTag)) << "not allowed: " << tag;
    // Kept in a variable because the regex iterator below refers to the string while it runs.
    const std::string attributes = match[3].str();
    for (std::sregex_iterator it(attributes.begin(), attributes.end(), kAddress), last; it != last; ++it) {
      const std::string address = (*it)[2].str();
      EXPECT_TRUE(address.starts_with("http://") || address.starts_with("https://")) << tag;
    }
  }
  if (block.imageURL) {
    EXPECT_TRUE(block.imageURL->starts_with("https://") || block.imageURL->starts_with("http://"));
  }
  // Holds both ways: an image block needs an address, and other kinds must not have one.
  EXPECT_EQ(block.kind == "image", block.imageURL.has_value());
}

TEST_F(ExtractScriptTest, NoForbiddenConstructSurvives) {
  for (const std::string& attack : testing::attackStrings()) {
    // No server listens in this test; the address is just a recognisable text to look for in the
    // returned blocks.
    const std::string html = testing::withAddress(attack, "https://evil.example/");
    SCOPED_TRACE(html);
    const auto blocks = extract("<p>before</p>" + html + "<p>after</p>");
    // Markup left open (math, say) may swallow what follows; what came before always stays.
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front().text, "before");
    for (const ContentBlock& block : blocks) {
      expectOnlyAllowedMarkup(block);
      // The block's plain text is left out of the search. The html and the image address are
      // joined by a space so that no match can span the two.
      std::string lower = block.html.str() + " " + block.imageURL.value_or("");
      // Lowers ASCII letters alone, leaving the bytes of other UTF-8 characters as they are.
      for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
      // "evil.example/base" would show that a base element inside the article had redirected a
      // relative link: "relative" must resolve against the article's own address.
      for (const char* forbidden : {"javascript:", "data:", "file:", "evil.example/base", "style", " id=", "data-"}) {
        EXPECT_EQ(lower.find(forbidden), std::string::npos) << forbidden << " in " << block.html.str();
      }
    }
  }
}

}  // namespace
}  // namespace vennic
