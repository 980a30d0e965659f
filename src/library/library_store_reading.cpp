// Reading positions and the translation cache: per-article data that is saved but never synced.
#include <cmath>
#include <unordered_set>

#include "library/content_block.h"
#include "library/language_routing.h"
#include "library/library_store.h"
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

  std::string text;
  bool first = true;
  for (const ContentBlock& block : content->blocks) {
    if (!block.isText()) continue;
    if (!first) text += '\n';
    first = false;
    text += block.text;
  }
  std::string language =
      recognizer_->dominantLanguage(prefixOfGraphemes(text, LanguageRouting::kRecognizedCharacters))
          .value_or("und");
  BodyKeys keys{content, {}};
  for (std::string_view target : kTargets) {
    for (const ContentBlock& block : content->blocks) {
      if (block.isText()) keys.keys.push_back(block.cacheKey(language, target));
    }
  }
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

void LibraryStore::pruneTranslations() {
  std::unordered_set<std::string_view> keep;
  // The remembered keys of titles and contents that are gone are forgotten here too.
  std::unordered_map<std::string, std::optional<std::string>> usedTitles;
  std::unordered_map<const CachedContent*, BodyKeys> usedBodies;
  for (const Article& article : *articles_) {
    for (std::string_view target : kTargets) {
      const std::string memo = titleMemoKey(target, article.title);
      if (!usedTitles.contains(memo)) {
        (void)titleKey(article.title, target);
        usedTitles.insert(titleKeys_.extract(memo));
      }
      if (const auto& key = usedTitles.at(memo)) keep.insert(*key);
    }
    auto content = contents_->find(article.id);
    if (content == contents_->end()) continue;
    if (!usedBodies.contains(content->second.get())) {
      (void)bodyKeys(content->second);
      usedBodies.insert(bodyKeys_.extract(content->second.get()));
    }
    for (const std::string& key : usedBodies.at(content->second.get()).keys) keep.insert(key);
  }
  titleKeys_ = std::move(usedTitles);
  bodyKeys_ = std::move(usedBodies);

  const auto& translations = *translations_;
  const bool dropsAny = std::any_of(translations.begin(), translations.end(),
                                    [&](const auto& item) { return !keep.contains(item.first); });
  if (!dropsAny) return;
  TranslationMap kept;
  kept.reserve(keep.size());
  for (const auto& item : translations) {
    if (keep.contains(item.first)) kept.insert(item);
  }
  translations_.assign(std::move(kept));
  notify(Field::translations);
}

}  // namespace vennic
