#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "library/cached_content.h"
#include "library/translation_sources.h"

namespace vennic {

// Works out, on a thread of its own, what pruning the translation cache needs of the library as it
// was loaded: the translation sources of the article list with every title keyed, the block keys
// of the stored contents, and which cached translations nothing needs. Recognising the languages
// of ten thousand titles takes a tenth of a second, which the first pruning after launch would
// otherwise spend on the main thread.
//
// Made, taken and destroyed on the main thread. The thread reads only what it was given: copies,
// and the contents, whose every hold it is handed is taken and dropped on the main thread.
class SourcesPreparation {
 public:
  using BodyKeys = std::function<std::vector<std::string>(const CachedContent&)>;

  // `titleKeys` and `bodyKeys` are called on the thread; `translations` are the keys of the cache.
  SourcesPreparation(std::vector<TranslationSources::Listed> articles, std::uint64_t version,
                     TranslationSources::Contents contents, std::vector<std::string> translations,
                     TranslationSources::TitleKeys titleKeys, BodyKeys bodyKeys);
  // Stops the thread early and waits for it.
  ~SourcesPreparation();
  SourcesPreparation(const SourcesPreparation&) = delete;
  SourcesPreparation& operator=(const SourcesPreparation&) = delete;

  bool ready() const { return done_.load(std::memory_order_acquire); }
  void wait();

  // Once ready (after wait()), each taken once: the sources of the list of `version` with the
  // contents counted; every content with its block keys; the translations that neither a title nor
  // a block of those sources gives.
  std::uint64_t version() const { return version_; }
  TranslationSources& sources() { return sources_; }
  std::vector<std::pair<std::shared_ptr<const CachedContent>, std::vector<std::string>>> takeBodyKeys();
  std::vector<std::string>& unused() { return unused_; }

 private:
  void run();

  std::vector<TranslationSources::Listed> articles_;
  std::uint64_t version_;
  TranslationSources::Contents contents_;   // emptied into `sources_` as it counts them
  std::vector<std::shared_ptr<const CachedContent>> held_;  // the same contents, for takeBodyKeys
  std::vector<std::string> translations_;
  TranslationSources::TitleKeys titleKeys_;
  BodyKeys bodyKeys_;
  TranslationSources sources_;
  std::unordered_map<const CachedContent*, std::vector<std::string>> bodies_;
  std::vector<std::string> unused_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;  // last, so that it starts once everything it reads is in place
};

}  // namespace vennic
