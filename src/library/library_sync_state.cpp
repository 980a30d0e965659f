#include "library/library_sync_state.h"

#include <atomic>

#include "library/projection_cache.h"
#include "platform/base64.h"
#include "platform/uuid.h"

namespace vennic {

namespace {

std::atomic<std::uint64_t> nextBaselineVersion{1};

}  // namespace

LibrarySyncState LibrarySyncState::fresh() {
  LibrarySyncState state;
  state.writer = Uuid::random().text();
  return state;
}

LibrarySyncState::Values LibrarySyncState::projection(const std::vector<Feed>& feeds,
                                                      const std::vector<Article>& articles) {
  ProjectionCache cache;
  const ProjectionView view = cache.view(feeds, articles);
  Values out;
  for (const auto& [key, value] : view) out.insert_or_assign(std::string(key), *value);
  return out;
}

void LibrarySyncState::renewBaselineVersion() {
  baselineVersion_ = nextBaselineVersion.fetch_add(1, std::memory_order_relaxed);
}

void LibrarySyncState::setBaseline(Values baseline) {
  baseline_ = std::move(baseline);
  // A subscription back in the library is no longer the one this machine removed.
  std::erase_if(removedFeeds, [&](const auto& removal) {
    return baseline_.contains(syncKey(kFeedPrefix, removal.first));
  });
  renewBaselineVersion();
}

void LibrarySyncState::encodeJson(JsonWriter& writer) const {
  // The baseline and the document share most values (an article's is most of the file), yet each
  // is encoded where it is written: the short-lived text's memory is reused by the next value,
  // while keeping the shared encodings between the two would hold a second copy of the file in
  // fresh memory, which costs more than encoding twice.
  writer.beginObject();
  writer.key("baseline");
  writer.beginObject();
  for (const auto& [key, value] : baseline_) {
    writer.key(key);
    writer.base64(value.view());
  }
  writer.endObject();
  if (directoryAccountID) {
    writer.key("directoryAccountID");
    writer.string(*directoryAccountID);
  }
  writer.key("document");
  document.encodeJson(writer);
  if (!removedFeeds.empty()) {
    writer.key("removedFeeds");
    writer.beginObject();
    for (const auto& [feed, time] : removedFeeds) {
      writer.key(feed);
      writer.number(time.sinceReferenceDate);
    }
    writer.endObject();
  }
  writer.key("writer");
  writer.string(this->writer);
  writer.endObject();
}

Result<LibrarySyncState, JsonError> LibrarySyncState::decodeJson(simdjson::dom::element element,
                                                              std::vector<std::string>* ignoredKeys) {
  const JsonPath path("syncState");
  auto fields = JsonObject::from(element, path);
  if (!fields) return std::move(fields).error();
  auto document = fields->required("document");
  auto baseline = fields->requiredObject("baseline");
  auto writer = fields->requiredString("writer");
  auto account = fields->optionalString("directoryAccountID");
  auto removals = fields->optionalObject("removedFeeds");
  if (fields->failed()) return fields->takeError();

  LibrarySyncState state;
  // The baseline and the document mostly hold the same values: decode each Base64 text once.
  LibrarySyncDocument::KnownValues known;
  known.reserve(baseline->size());
  const JsonPath baselinePath = path.member("baseline");
  for (auto field : *baseline) {
    const JsonPath valuePath = baselinePath.member(field.key);
    auto text = JsonReader::string(field.value, valuePath);
    if (!text) return std::move(text).error();
    auto bytes = Base64::decode(*text);
    if (!bytes) return valuePath.error("not Base64");
    SharedText value(std::move(*bytes));
    state.baseline_.insert_or_assign(std::string(field.key), value);
    known.insert_or_assign(field.key, std::pair(*text, std::move(value)));
  }
  auto decoded = LibrarySyncDocument::decodeJson(*document, path.member("document"), &known, ignoredKeys);
  if (!decoded) return std::move(decoded).error();
  state.document = std::move(decoded).value();
  state.writer = std::string(*writer);
  if (account) state.directoryAccountID = std::string(*account);
  if (removals) {
    const JsonPath removalsPath = path.member("removedFeeds");
    for (auto field : *removals) {
      auto time = JsonReader::number(field.value, removalsPath.member(field.key));
      if (!time) return std::move(time).error();
      state.removedFeeds.insert_or_assign(std::string(field.key), Date{*time});
    }
  }
  return state;
}

}  // namespace vennic
