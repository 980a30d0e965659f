/*
 * These tests feed JSON text through the parser and read it with typed member readers that record
 * a failure instead of throwing. Two small decoders show the intended order: take an object, read
 * its members, check for failure, and only then use the values. Paths are built alongside, so an
 * error names the exact member. The later tests cover numbers beyond 64 bits and repeated keys.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "platform/utf8.h"

namespace vennic {
namespace {

TEST(JsonReader, ParseRepairsInvalidUtf8AndRejectsNonJson) {
  simdjson::dom::parser parser;
  auto root = JsonReader::parse(parser, "[\"a\xff\"]");
  ASSERT_TRUE(root.ok());
  // The lone 0xFF byte becomes U+FFFD, which is the three bytes EF BF BD in UTF-8.
  EXPECT_EQ(root->at(0).get_string().value(), "a\xEF\xBF\xBD");

  // Besides plain syntax errors, the list has empty input, an escaped low surrogate without its
  // partner, and a complete document with text after it.
  for (std::string_view bad : {"", "{", "[1,]", R"(["\udc00"])", "{\"a\":1} x"}) {
    auto result = JsonReader::parse(parser, bad);
    ASSERT_FALSE(result.ok()) << bad;
    EXPECT_TRUE(result.error().message.starts_with("not valid JSON")) << result.error().message;
  }
}

// A small decoder written the way the record decoders are.
struct Sample {
  std::string name;
  std::optional<double> size;
  bool flag;
};

Result<Sample, JsonError> readSample(simdjson::dom::element value, const JsonPath& path) {
  auto fields = JsonObject::from(value, path);
  if (!fields) return fields.error();
  auto name = fields->requiredString("name");
  auto size = fields->optionalNumber("size");
  auto flag = fields->optionalBool("flag");
  // An optional reader gives nullopt both for an absent member and for one of the wrong type, so
  // only failed() tells them apart. It must also come before *name, which is empty when the
  // required string could not be read.
  if (fields->failed()) return fields->takeError();
  return Sample{std::string(*name), size, flag.value_or(false)};
}

Result<std::vector<Sample>, JsonError> readDocument(std::string_view json) {
  // The parser owns the parsed document, and elements only refer into it. Each Sample copies its
  // name into a std::string, so the result can outlive this function.
  simdjson::dom::parser parser;
  auto root = JsonReader::parse(parser, json);
  if (!root) return root.error();
  const JsonPath path;
  auto fields = JsonObject::from(*root, path);
  if (!fields) return fields.error();
  auto items = fields->requiredArray("items");
  if (fields->failed()) return fields->takeError();
  const JsonPath itemsPath = path.member("items");
  std::vector<Sample> samples;
  std::size_t index = 0;
  for (auto item : *items) {
    // The index grows with each item, so a fault in the second one is reported under items[1].
    const JsonPath itemPath = itemsPath.element(index++);
    auto sample = readSample(item, itemPath);
    if (!sample) return sample.error();
    samples.push_back(*sample);
  }
  return samples;
}

TEST(JsonReader, OptionalMembersAbsentOrNullAreNone) {
  // The unknown member "extra" is ignored, and a null flag falls back to false through value_or.
  auto samples = readDocument(R"({"items":[{"name":"a","size":2,"flag":null,"extra":[1]},{"name":"b","size":null}]})");
  ASSERT_TRUE(samples.ok()) << samples.error().message;
  ASSERT_EQ(samples->size(), 2u);
  EXPECT_EQ((*samples)[0].size, 2.0);  // an integer reads as a number
  EXPECT_FALSE((*samples)[0].flag);
  EXPECT_EQ((*samples)[1].size, std::nullopt);
}

// A required member tells absent from null: {} as the second item gives "items[1].name: missing",
// while an explicit null gives "items[0].name: null".
TEST(JsonReader, ErrorsNameThePathAndTheFault) {
  struct Case {
    std::string_view json;
    std::string_view message;
  } cases[] = {
      {R"([])", "expected an object"},
      {R"({})", "items: missing"},
      {R"({"items":{}})", "items: expected an array"},
      {R"({"items":[{"name":"a"},{}]})", "items[1].name: missing"},
      {R"({"items":[{"name":null}]})", "items[0].name: null"},
      {R"({"items":[{"name":1}]})", "items[0].name: expected a string"},
      {R"({"items":[{"name":"a","size":"2"}]})", "items[0].size: expected a number"},
      {R"({"items":[{"name":"a","flag":1}]})", "items[0].flag: expected true or false"},
      {R"({"items":[3]})", "items[0]: expected an object"},
  };
  for (const Case& c : cases) {
    auto result = readDocument(c.json);
    ASSERT_FALSE(result.ok()) << c.json;
    EXPECT_EQ(result.error().message, c.message) << c.json;
  }
}

TEST(JsonReader, TypedValues) {
  simdjson::dom::parser parser;
  auto root = JsonReader::parse(
      parser, R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","bad":"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
                 "url":"https://Example.com/%7Ea","rel":"/a","date":0})");
  ASSERT_TRUE(root.ok());
  // A path may start with a name, which then heads each message, as in "root.bad: not a UUID".
  const JsonPath path("root");
  auto fields = JsonObject::from(*root, path);
  ASSERT_TRUE(fields.ok());
  // The lower-case input comes back in upper case, so UUIDs are compared by value and not by
  // spelling. The URL below keeps its spelling untouched.
  EXPECT_EQ(fields->requiredUuid("id")->text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(fields->requiredUrl("url")->text(), "https://Example.com/%7Ea");
  // Dates in the JSON count from a point 978307200 seconds after the Unix epoch, so 0 reads as
  // exactly that Unix time.
  EXPECT_EQ(fields->requiredDate("date")->unix(), 978307200.0);
  EXPECT_FALSE(fields->failed());
  EXPECT_EQ(fields->requiredUuid("bad"), std::nullopt);
  EXPECT_EQ(fields->takeError().message, "root.bad: not a UUID");
  EXPECT_EQ(fields->optionalUrl("rel"), std::nullopt);
  // The message names rel, so the error already taken for bad must not stick to the object.
  EXPECT_EQ(fields->takeError().message, "root.rel: not an absolute URL");
}

// The writer prints every finite double in fixed notation, so a large one comes out as an integer
// of up to 309 digits. Whatever it writes must read back as the same double.
TEST(JsonReader, EveryNumberTheWriterWritesReadsBack) {
  // The fixed values sit around the integer limits: 1e19 still fits an unsigned 64-bit integer but
  // not a signed one, and 1e20 fits neither. The largest and smallest doubles follow.
  std::vector<double> values = {0.0, 1e19, 1e20, -1e20, 1e300, -1e300,
                                18446744073709551616.0,  // 2^64, one past the largest unsigned
                                -9223372036854775808.0 * 2,
                                std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::denorm_min()};
  const auto seed = static_cast<std::uint64_t>(::testing::UnitTest::GetInstance()->random_seed());
  std::mt19937_64 random(seed);
  while (values.size() < 2000) {
    // Random bit patterns reach all exponents, which evenly spread numbers would not. Infinities
    // and NaN are skipped because JSON cannot express them.
    const double value = std::bit_cast<double>(random());
    if (std::isfinite(value)) values.push_back(value);
  }
  simdjson::dom::parser parser;
  for (double value : values) {
    // The text member holds an oversized run of digits ahead of the number, to show that widening
    // big integers leaves strings alone.
    std::string json = "{\"text\":\"9999999999999999999999\",\"n\":";
    JsonWriter::appendNumber(json, value);
    json += '}';
    auto root = JsonReader::parse(parser, json);
    ASSERT_TRUE(root.ok()) << json << " (seed " << seed << "): " << root.error().message;
    const JsonPath path;
    auto fields = JsonObject::from(*root, path);
    ASSERT_TRUE(fields.ok());
    EXPECT_EQ(fields->requiredNumber("n"), value) << json << " (seed " << seed << ")";
    EXPECT_EQ(fields->requiredString("text"), "9999999999999999999999") << "a string is not a number";
  }
}

TEST(JsonReader, BigIntegersReadAsDoublesAndTheRestKeepsItsType) {
  simdjson::dom::parser parser;
  auto root = JsonReader::parse(parser, R"([100000000000000000000, -100000000000000000000,
      18446744073709551615, -9223372036854775808, 7, "1000000000000000000000", [12345678901234567890123]])");
  ASSERT_TRUE(root.ok()) << root.error().message;
  EXPECT_EQ(root->at(0).get_double().value(), 1e20);
  EXPECT_EQ(root->at(1).get_double().value(), -1e20);
  // 18446744073709551615 is the largest unsigned 64-bit value and -9223372036854775808 the
  // smallest signed one, so neither may turn into a double. The first two elements, at 1e20 and
  // -1e20, lie outside both ranges and must.
  EXPECT_TRUE(root->at(2).is_uint64()) << "an integer that reads today stays an integer";
  EXPECT_TRUE(root->at(3).is_int64());
  EXPECT_TRUE(root->at(4).is_int64());
  EXPECT_EQ(root->at(5).get_string().value(), "1000000000000000000000");
  EXPECT_EQ(root->at(6).at(0).get_double().value(), 12345678901234567890123.0);

  // Numbers that are not JSON stay refused.
  for (std::string_view bad : {"[01]", "[1.]", "[-]", "[1e400]", "[100000000000000000000.]", "[--1]",
                               "[1e]", "[100000000000000000000x]"}) {
    // Some of these begin with the digits of a big integer that would be accepted alone, so
    // whatever follows the digits must still be checked. 1e400 is well formed but beyond the range
    // of a double.
    auto result = JsonReader::parse(parser, bad);
    EXPECT_FALSE(result.ok()) << bad;
  }
}

// The platform decoder keeps the last of a key written twice; records read that way too.
TEST(JsonReader, RepeatedKeysKeepTheLastValue) {
  auto samples = readDocument(R"({"items":[{"name":"first","size":1,"name":"last","size":null}],"items":[{"name":"b"},{"name":"c"}]})");
  ASSERT_TRUE(samples.ok()) << samples.error().message;
  ASSERT_EQ(samples->size(), 2u);
  // The second "items" array replaces the first as a whole, so the result is b and c and nothing
  // is merged.
  EXPECT_EQ((*samples)[0].name, "b");
  auto repeated = readDocument(R"({"items":[{"name":"first","size":1,"name":"last","size":null}]})");
  ASSERT_TRUE(repeated.ok()) << repeated.error().message;
  EXPECT_EQ((*repeated)[0].name, "last");
  // The last size is null, and it must hide the earlier 1 instead of letting the lookup fall back
  // to it.
  EXPECT_EQ((*repeated)[0].size, std::nullopt);
}

}  // namespace
}  // namespace vennic
