/*
 * Pins down how sync entries compete for a key, and how documents of them merge, read from JSON
 * and write back to it. Entries are built by hand or decoded, then compared as whole values, so
 * time, writer and value text must all agree. A stamp that is too late costs its own entry, while
 * a malformed entry costs the document. The last test checks the error texts and changes a
 * process-wide language setting, which it removes at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "library/library_sync_document.h"
#include "platform/json_reader.h"

namespace vennic {
namespace {

// "1" sorts before "E", so B beats A when the times are equal. The lower-case "baseline" sorts
// after both.
const std::string kWriterA = "1B4E28BA-2FA1-4D3B-A3F5-EF19B5A7633B";
const std::string kWriterB = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// Without a value the entry is a deletion, which still carries a time and writer so that it can
// win over a value. Times count seconds from the reference date of Date, so -978307199 is one
// second into 1970.
LibrarySyncEntry entry(std::optional<std::string> value, double time, std::string writer) {
  LibrarySyncEntry out;
  if (value) out.value = SharedText(*value);
  out.time = Date{time};
  out.writer = std::move(writer);
  return out;
}

// The static parser owns the memory the parsed root points into, and its next parse reuses that
// memory. The root is therefore turned into a document before returning and must not be kept
// across calls.
Result<LibrarySyncDocument, JsonError> decode(std::string_view json) {
  static simdjson::dom::parser parser;
  auto root = JsonReader::parse(parser, json);
  if (!root) return std::move(root).error();
  return LibrarySyncDocument::decodeJson(*root, JsonPath("document"));
}

TEST(LibrarySyncEntry, LastWriterWinsByTimeThenWriterThenValueText) {
  struct Case {
    const char* name;
    LibrarySyncEntry current;
    LibrarySyncEntry incoming;
    bool incomingWins;
  };
  const Case cases[] = {
      {"later deletion replaces a value", entry("true", 10, kWriterA), entry(std::nullopt, 11, kWriterA), true},
      {"earlier value loses to a deletion", entry(std::nullopt, 10, kWriterA), entry("true", 9, kWriterB), false},
      {"baseline sorts after every writer id", entry("false", 0, kWriterB), entry("true", 0, "baseline"), true},
      {"the writer id that sorts last wins", entry("true", 5, kWriterB), entry("false", 5, kWriterA), false},
      {"a value beats a deletion at a tie", entry(std::nullopt, 5, kWriterA), entry("false", 5, kWriterA), true},
      // "dHJ1ZQ==" against "ZmFsc2U=": lower-case d sorts after upper-case Z.
      {"true beats false at a tie", entry("false", 5, kWriterA), entry("true", 5, kWriterA), true},
      {"false never beats true at a tie", entry("true", 5, kWriterA), entry("false", 5, kWriterA), false},
      {"an equal entry keeps the current one", entry("true", 5, kWriterA), entry("true", 5, kWriterA), false},
  };
  for (const Case& c : cases) {
    // The challenger goes first here, the reverse of the field order in Case. Entries equal in all
    // three parts give false, so a tie replaces nothing.
    EXPECT_EQ(LibrarySyncEntry::wins(c.incoming, c.current), c.incomingWins) << c.name;
  }
}

LibrarySyncDocument documentOf(std::initializer_list<std::pair<const std::string, LibrarySyncEntry>> items) {
  LibrarySyncDocument document;
  for (const auto& [key, value] : items) document.entries.insert_or_assign(key, value);
  return document;
}

TEST(LibrarySyncDocument, MergeIsOrderIndependentAndIdempotent) {
  // read:1 goes to a, as 7 is later than 6; star:1 goes to b's deletion, as 4 is later than 3.
  // feed:1 and later:1 exist on one side only, so the merged documents hold four keys.
  const LibrarySyncDocument a = documentOf({{"read:1", entry("true", 7, kWriterA)},
                                            {"star:1", entry("false", 3, kWriterA)},
                                            {"feed:1", entry("{}", 1, "baseline")}});
  LibrarySyncDocument b = documentOf({{"read:1", entry("false", 6, kWriterB)},
                                      {"star:1", entry(std::nullopt, 4, kWriterB)},
                                      {"later:1", entry("true", 2, kWriterB)}});
  // The versions differ to show that a merge leaves the receiver's version alone, which is why ab
  // and ba are compared by entries and not as whole documents.
  b.version = 2;

  LibrarySyncDocument empty;
  empty.merge(a);
  EXPECT_EQ(empty.entries, a.entries);

  LibrarySyncDocument ab = a;
  ab.merge(b);
  LibrarySyncDocument ba = b;
  ba.merge(a);
  EXPECT_EQ(ab.entries, ba.entries);
  EXPECT_EQ(ab.version, 1);
  EXPECT_EQ(ba.version, 2);
  EXPECT_EQ(ab.entries.size(), 4u);
  EXPECT_EQ(ab.entries.at("read:1"), entry("true", 7, kWriterA));
  EXPECT_TRUE(ab.entries.at("star:1").isDeletion());

  LibrarySyncDocument again = ab;
  again.merge(ab);
  EXPECT_EQ(again, ab);
}

TEST(LibrarySyncDocument, JsonKeepsDeletionsAndAnyVersion) {
  // A missing value and a null one both read as a deletion, the unknown member extra does not fail
  // the entry, and version 2 is accepted as it stands.
  auto decoded = decode(
      R"({"version":2,"entries":{"read:1":{"time":-978307199,"value":"dHJ1ZQ==","writer":"baseline"},)"
      R"("star:1":{"time":5.5,"writer":"W"},"later:1":{"time":1,"value":null,"writer":"W","extra":1}}})");
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(decoded->version, 2);
  EXPECT_EQ(decoded->entries.at("read:1"), entry("true", -978307199, "baseline"));
  EXPECT_TRUE(decoded->entries.at("star:1").isDeletion());
  EXPECT_TRUE(decoded->entries.at("later:1").isDeletion());

  JsonWriter writer(JsonWriter::Style::compact, true);
  decoded->encodeJson(writer);
  const std::string json = writer.take();
  // The closing brace straight after the writer shows that a deletion is written without a value
  // member, not with a null.
  EXPECT_NE(json.find(R"("star:1":{"time":5.5,"writer":"W"})"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("read:1":{"time":-978307199,"value":"dHJ1ZQ==","writer":"baseline"})"),
            std::string::npos)
      << json;
  auto again = decode(json);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *decoded);
}

// The form of the sync folder's files: the platform's pretty, sorted output, "/" escaped.
TEST(LibrarySyncDocument, PrettySortedBytes) {
  LibrarySyncDocument document;
  // Three question marks encode to Base64 text that ends in a slash, so the expected bytes show
  // the escape inside a value too.
  document.entries.insert_or_assign("read:1", entry("???", 5.5, kWriterA));
  JsonWriter writer(JsonWriter::Style::pretty, true);
  document.encodeJson(writer);
  EXPECT_EQ(writer.take(), "{\n  \"entries\" : {\n    \"read:1\" : {\n      \"time\" : 5.5,\n"
                           "      \"value\" : \"Pz8\\/\",\n      \"writer\" : \"" + kWriterA +
                               "\"\n    }\n  },\n  \"version\" : 1\n}");
}

// Every later stamp of a key comes after its last one, so an entry from a machine whose clock said
// 1e300 would hold its key for ever. Such an entry alone is left out, and named.
TEST(LibrarySyncDocument, EntriesStampedAfterTheYear9999AreLeftOutAndNamed) {
  const double latest = LibrarySyncEntry::kLatestTime.sinceReferenceDate;
  // The limit itself is already too late: star:edge, stamped exactly at it, goes with read:far,
  // while a stamp half a second earlier stays. Two of the four entries remain, the deletion among
  // them.
  const LibrarySyncDocument written = documentOf({{"read:far", entry("true", 1e300, kWriterA)},
                                                  {"star:edge", entry("true", latest, kWriterA)},
                                                  {"star:before", entry("true", latest - 0.5, kWriterA)},
                                                  {"later:1", entry(std::nullopt, 5, kWriterB)}});
  JsonWriter writer;
  written.encodeJson(writer);
  const std::string json = writer.take();
  simdjson::dom::parser parser;
  auto root = JsonReader::parse(parser, json);
  ASSERT_TRUE(root) << root.error().message;
  std::vector<std::string> ignored;
  auto decoded = LibrarySyncDocument::decodeJson(*root, JsonPath("document"), nullptr, &ignored);
  ASSERT_TRUE(decoded) << decoded.error().message;
  std::sort(ignored.begin(), ignored.end());
  EXPECT_EQ(ignored, (std::vector<std::string>{"read:far", "star:edge"}));
  EXPECT_EQ(decoded->entries.size(), 2u);
  EXPECT_EQ(decoded->entries.at("star:before"), entry("true", latest - 0.5, kWriterA));
  EXPECT_TRUE(decoded->entries.at("later:1").isDeletion());
  // 10000-01-01 00:00:00 UTC.
  EXPECT_EQ(LibrarySyncEntry::kLatestTime.unix(), 253402300800.0);
}

TEST(LibrarySyncDocument, BrokenEntriesFailTheWholeDocument) {
  // Each row breaks an otherwise readable document in one place. The last three fail on the
  // version or the entries member, the others on a single entry, which must still fail the whole
  // and not just be skipped.
  const char* cases[] = {
      R"({"version":1,"entries":{"k":{"time":1,"value":"dHJ1ZQ","writer":"W"}}})",  // no padding
      R"({"version":1,"entries":{"k":{"time":1,"value":"d H=","writer":"W"}}})",
      R"({"version":1,"entries":{"k":{"time":1,"value":5,"writer":"W"}}})",
      R"({"version":1,"entries":{"k":{"value":"dHJ1ZQ==","writer":"W"}}})",
      R"({"version":1,"entries":{"k":{"time":1,"value":"dHJ1ZQ=="}}})",
      R"({"version":1,"entries":{"k":{"time":"1","writer":"W"}}})",
      R"({"version":1,"entries":{"k":{"time":1,"writer":null}}})",
      R"({"version":1.5,"entries":{}})",
      R"({"entries":{}})",
      R"({"version":1})",
  };
  for (const char* json : cases) EXPECT_FALSE(decode(json)) << json;
}

}  // namespace
}  // namespace vennic

#include "library/language_routing.h"
#include "library/library_sync_error.h"
#include "platform/defaults.h"

namespace vennic {
namespace {

TEST(LibrarySyncError, EveryCaseHasItsMessageInBothLanguages) {
  // The setting outlives the test unless the last line removes it. The checks are EXPECT, which
  // carry on after a failure; an ASSERT would return early and leave the language set for later
  // tests.
  Defaults::standard().setString("interfaceLanguage", "chinese");
  EXPECT_EQ(library_sync_error::errorDescription(LibrarySyncError::newerFormat),
            "云端资料版本较新，请更新Vennic后再同步。");
  // Texts that name iCloud read as the sync folder on this system.
  EXPECT_EQ(library_sync_error::errorDescription(LibrarySyncError::changedAccount).find("iCloud"),
            std::string::npos);
  Defaults::standard().setString("interfaceLanguage", "english");
  for (LibrarySyncError error : library_sync_error::kAllCases) {
    const Error shown = library_sync_error::toError(error);
    EXPECT_EQ(shown.domain, "LibrarySyncError");
    EXPECT_EQ(shown.code, static_cast<long>(error));
    EXPECT_FALSE(shown.message.empty());
    EXPECT_FALSE(LanguageRouting::containsHan(shown.message)) << shown.message;
  }
  Defaults::standard().remove("interfaceLanguage");
}

}  // namespace
}  // namespace vennic
