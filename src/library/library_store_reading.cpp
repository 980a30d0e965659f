// Reading positions and the translation cache: per-article data that is saved but never synced.
#include <cmath>
#include <unordered_set>

#include "library/content_block.h"
#include "library/language_routing.h"
#include "library/library_store.h"
#include "library/sources_preparation.h"
#include "platform/text_cut.h"

namespace vennic {

namespace {

// The two interface languages, the only targets of translation, in this order.
constexpr std::array<std::string_view, 2> kTargets = {"zh-Hans", "en"};

std::string titleMemoKey(std::string_view target, const std::string& title) {
  std::string key(target);
  key += '\n';
  key += title;
  return key;
}

// The cache keys of a title, for each target that it needs a translation into.
std::vector<std::string> titleKeysWith(const LanguageRecognizer& recognizer, const std::string& title) {
  // Both targets ask the recognizer about the same title: ask it once.
  class AskedOnce final : public LanguageRecognizer {
   public:
    explicit AskedOnce(const LanguageRecognizer& recognizer) : recognizer_(recognizer) {}
    std::optional<std::string> dominantLanguage(std::string_view utf8) const override {
      if (!answer_ || asked_ != utf8) {
        asked_ = std::string(utf8);
        answer_ = recognizer_.dominantLanguage(utf8);
      }
      return *answer_;
    }

   private:
    const LanguageRecognizer& recognizer_;
    mutable std::string asked_;
    mutable std::optional<std::optional<std::string>> answer_;
  };
  const AskedOnce once(recognizer);
  std::vector<std::string> keys;
  for (std::string_view target : kTargets) {
    if (auto source = LanguageRouting::titleSource(title, target, once)) {
      keys.push_back(ContentBlock{"title", "h1", title, SharedText(), std::nullopt}.cacheKey(*source, target));
    }
  }
  return keys;
}

// The cache keys of every text block of a content, for both targets.
std::vector<std::string> bodyKeysWith(const LanguageRecognizer& recognizer, const CachedContent& content) {
  std::string text;
  bool first = true;
  for (const ContentBlock& block : content.blocks) {
    if (!block.isText()) continue;
    if (!first) text += '\n';
    first = false;
    text += block.text;
  }
  std::string language =
      recognizer.dominantLanguage(prefixOfGraphemes(text, LanguageRouting::kRecognizedCharacters)).value_or("und");
  std::vector<std::string> keys;
  for (std::string_view target : kTargets) {
    for (const ContentBlock& block : content.blocks) {
      if (block.isText()) keys.push_back(block.cacheKey(language, target));
    }
  }
  return keys;
}

}  // namespace

void LibraryStore::rememberReading(std::string_view articleID, const ReadingProgress& progress) {
  // A position without a JSON form would make every later save of the file fail.
  if (!std::isfinite(progress.offset) || !std::isfinite(progress.fraction)) return;
  const bool known = std::any_of(articles_->begin(), articles_->end(),
                                 [&](const Article& article) { return article.id == articleID; });
  if (!known) return;
  auto stored = readingProgress_->find(articleID);
  if (stored != readingProgress_->end() && stored->second == progress) return;
  readingProgress_.edit().insert_or_assign(std::string(articleID), progress);
  notify(Field::readingProgress);

  if (progressSaveTask_) progressSaveTask_->cancel();
  CancellationToken token;
  progressSaveTask_ = token;
  spawn([this, token, guard = lifetime_.guard()]() -> Task<> {
    co_await sleepFor(kProgressSaveDelay, token);
    if (token.isCancelled() || !guard.alive()) co_return;
    save();
  });
}

const std::optional<std::string>& LibraryStore::titleKey(const std::string& title,
                                                         std::string_view target) const {
  const std::string memo = titleMemoKey(target, title);
  auto it = titleKeys_.find(memo);
  if (it != titleKeys_.end()) return it->second;
  // Titles replaced by refreshes pile up between prunings; start afresh well before that matters.
  if (titleKeys_.size() > 4 * articles_->size() + 1024) titleKeys_.clear();
  std::optional<std::string> key;
  if (auto source = LanguageRouting::titleSource(title, target, *recognizer_)) {
    key = ContentBlock{"title", "h1", title, SharedText(), std::nullopt}.cacheKey(*source, target);
  }
  return titleKeys_.emplace(memo, std::move(key)).first->second;
}

const std::vector<std::string>& LibraryStore::bodyKeys(
    const std::shared_ptr<const CachedContent>& content) const {
  auto it = bodyKeys_.find(content.get());
  if (it != bodyKeys_.end()) return it->second.keys;
  // Replaced contents stay alive here until pruning; do not let them pile up.
  if (bodyKeys_.size() > 2 * contents_->size() + 64) bodyKeys_.clear();
  BodyKeys keys{content, bodyKeysWith(*recognizer_, *content)};
  return bodyKeys_.emplace(content.get(), std::move(keys)).first->second.keys;
}

std::optional<std::string> LibraryStore::translatedTitle(const Article& article,
                                                         std::string_view targetLanguage) const {
  const std::optional<std::string>& key = titleKey(article.title, targetLanguage);
  if (!key) return std::nullopt;
  auto it = translations_->find(*key);
  if (it == translations_->end()) return std::nullopt;
  return it->second;
}

void LibraryStore::setLanguageRecognizer(const LanguageRecognizer& recognizer) {
  recognizer_ = &recognizer;
  // Every key depends on the languages recognized.
  titleKeys_.clear();
  bodyKeys_.clear();
  sources_ = TranslationSources();
  preparation_.reset();  // worked out with the recognizer before
  pruned_.reset();
}

std::vector<std::string> LibraryStore::titleKeys(const std::string& title) const {
  return titleKeysWith(*recognizer_, title);
}

void LibraryStore::prepareTranslationSources() {
  // Most libraries translate nothing, and their prunings need no sources.
  if (translations_->empty()) return;
  std::vector<TranslationSources::Listed> listed;
  listed.reserve(articles_->size());
  for (const Article& article : *articles_) listed.push_back({article.title, article.id});
  TranslationSources::Contents contents(contents_->begin(), contents_->end());
  std::vector<std::string> keys;
  keys.reserve(translations_->size());
  for (const auto& [key, text] : *translations_) keys.push_back(key);
  const LanguageRecognizer* recognizer = recognizer_;
  preparedTranslations_ = translations_.version();
  preparation_ = std::make_unique<SourcesPreparation>(
      std::move(listed), articles_.version(), std::move(contents), std::move(keys),
      [recognizer](const std::string& title) { return titleKeysWith(*recognizer, title); },
      [recognizer](const CachedContent& content) { return bodyKeysWith(*recognizer, content); });
}

void LibraryStore::adoptTranslationSources(bool wait) {
  if (!preparation_ || (!wait && !preparation_->ready())) return;
  preparation_->wait();
  for (auto& [content, keys] : preparation_->takeBodyKeys()) {
    const CachedContent* address = content.get();
    bodyKeys_.try_emplace(address, BodyKeys{std::move(content), std::move(keys)});
  }
  // Nothing has built the sources since the load: only pruning does, and it takes these first.
  if (!sources_.describes(articles_.version())) {
    const bool current = preparation_->version() == articles_.version() &&
                         preparedTranslations_ == translations_.version();
    sources_ = std::move(preparation_->sources());
    if (current) {
      // As if pruned at the load: what was not needed then is looked at by the next pruning.
      unchecked_.insert(std::make_move_iterator(preparation_->unused().begin()),
                        std::make_move_iterator(preparation_->unused().end()));
      pruned_ = Pruned{translations_.version(), sources_.generation()};
    } else {
      pruned_.reset();
    }
  }
  preparation_.reset();
}

void LibraryStore::waitForLoadedTranslationSources() {
  if (preparation_) preparation_->wait();
}

bool LibraryStore::tracksSources() {
  adoptTranslationSources(false);
  return sources_.describes(articles_.version());
}

void LibraryStore::pruneTranslations() {
  // Most libraries translate nothing.
  if (translations_->empty()) {
    if (sources_.describes(articles_.version())) {
      sources_.dropLeftKeys();
      pruned_ = Pruned{translations_.version(), sources_.generation()};
    } else {
      pruned_.reset();
    }
    unchecked_.clear();
    return;
  }
  adoptTranslationSources(true);
  if (!sources_.describes(articles_.version())) sources_.rebuild(*articles_, articles_.version());
  const auto titleKeysOf = [this](const std::string& title) { return titleKeys(title); };
  sources_.updateBodies(*contents_, [this](const std::shared_ptr<const CachedContent>& content)
                                        -> const std::vector<std::string>& { return bodyKeys(content); });
  const std::vector<std::string> left = sources_.takeLeftKeys(titleKeysOf);

  // Everything was needed at the last pruning, and what may have changed that since was noted:
  // only those keys are looked at. Otherwise every key is.
  const auto& translations = *translations_;
  const bool whole = !pruned_ || *pruned_ != Pruned{translations_.version(), sources_.generation()};
  std::vector<std::string_view> candidates;
  if (whole) {
    candidates.reserve(translations.size());
    for (const auto& item : translations) candidates.push_back(item.first);
  } else {
    for (const std::string& key : left) candidates.push_back(key);
    for (const std::string& key : unchecked_) candidates.push_back(key);
  }
  std::vector<std::string_view> unknown;
  std::unordered_set<std::string_view> dropped;  // into `translations`
  for (std::string_view key : candidates) {
    if (!translations.contains(key) || sources_.bodyUses(key)) continue;
    const std::optional<bool> used = sources_.titleUses(key);
    if (!used) {
      unknown.push_back(key);
    } else if (!*used) {
      dropped.insert(key);
    }
  }
  if (!unknown.empty()) {
    // Keys that no title worked out so far gives: work out the rest (once per title).
    sources_.knowAllKeys(titleKeysOf);
    for (std::string_view key : unknown) {
      if (!*sources_.titleUses(key)) dropped.insert(key);
    }
  }
  if (!dropped.empty()) {
    // Copied first if a save still reads it, so the keys are copied out of it before.
    const std::vector<std::string> gone(dropped.begin(), dropped.end());
    TranslationMap& edited = translations_.edit();
    for (const std::string& key : gone) edited.erase(edited.find(key));
    notify(Field::translations);
  }
  unchecked_.clear();
  pruned_ = Pruned{translations_.version(), sources_.generation()};
}

}  // namespace vennic
