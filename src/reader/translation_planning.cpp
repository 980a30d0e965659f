/*
 * Walks blocks or titles in their given order and drops those that need no translation, so the
 * plan keeps the reading or list order. Both planners test the language first, then the cache,
 * then whether the same text was already taken. The overloads that take a recognizer create a
 * memory for the one call and forward to those that take it from the caller.
 */
#include "reader/translation_planning.h"

#include <unordered_map>
#include <unordered_set>

#include "library/language_routing.h"

namespace vennic {

std::vector<ContentBlock> TranslationPlanning::body(const std::vector<ContentBlock>& blocks,
                                                    std::string_view sourceLanguage, const Cache& cache,
                                                    std::string_view targetLanguage, BlockLanguages& languages) {
  std::vector<ContentBlock> plan;
  // Settled for the whole article before any block has its own language looked at.
  if (LanguageRouting::matches(sourceLanguage, targetLanguage)) return plan;
  std::unordered_set<std::string> taken;
  for (const ContentBlock& block : blocks) {
    // Text blocks only; a quotation in the target language inside a foreign article needs no
    // translation, one of unknown language does.
    if (!languages.needsTranslation(block, targetLanguage)) continue;
    // Keyed by the article's language, never the block's own, as every reader of the cache does.
    std::string key = block.cacheKey(sourceLanguage, targetLanguage);
    if (cache.contains(key)) continue;
    // The insertion fails for a key already taken, which drops the repetition. The cache is asked
    // first because the key is moved away here.
    if (!taken.insert(std::move(key)).second) continue;
    plan.push_back(block);
  }
  return plan;
}

std::vector<ContentBlock> TranslationPlanning::body(const std::vector<ContentBlock>& blocks,
                                                    std::string_view sourceLanguage, const Cache& cache,
                                                    std::string_view targetLanguage,
                                                    const LanguageRecognizer& recognizer) {
  BlockLanguages languages(recognizer);
  return body(blocks, sourceLanguage, cache, targetLanguage, languages);
}

std::vector<TitleJob> TranslationPlanning::titles(const std::vector<Article>& articles, const std::vector<Feed>& feeds,
                                                  const Cache& cache, std::string_view targetLanguage,
                                                  TitleLanguages& languages) {
  std::vector<TitleJob> jobs;
  // Trimming can discard entries, so it has to come before the first one is taken below; the
  // references used in the loop then stay valid.
  languages.trim();
  // The first subscription of each id, as a linear search would find it.
  std::unordered_map<Uuid, const Feed*> feedByID;
  for (const Feed& feed : feeds) feedByID.emplace(feed.id, &feed);
  const std::uint64_t plan = languages.startPlan();
  for (std::size_t position = 0; position < articles.size(); ++position) {
    const Article& article = articles[position];
    auto feed = feedByID.find(article.feedID);
    // An article whose subscription is gone has no policy to go by and is left out.
    if (feed == feedByID.end()) continue;
    const TranslationPolicy policy = feed->second->policy;
    if (policy == TranslationPolicy::disabled) continue;
    TitleLanguages::Title& title = languages.title(position, article.title, targetLanguage);
    if (!title.sourceLanguage) continue;
    const std::string& source = *title.sourceLanguage;
    if (LanguageRouting::matches(source, targetLanguage)) continue;
    // Under the automatic policy "en" must match exactly while Chinese matches by prefix:
    // "zh-Hant" passes, "fr" is left out.
    if (policy == TranslationPolicy::automatic && source != "en" && !source.starts_with("zh")) continue;
    if (cache.contains(title.cacheKey)) continue;
    // The same title in the same language: its key is taken already.
    if (title.takenInPlan == plan) continue;
    // Marking the entry with the plan's number saves clearing marks between plans. For titles A,
    // B, A in plan 7, the first A is marked 7 and the second one skipped; plan 8 finds the old 7
    // and takes A again. Numbers start at 1 and a new entry holds 0, so a new title never looks
    // taken.
    title.takenInPlan = plan;
    jobs.push_back(TitleJob{article, source, std::string(targetLanguage)});
  }
  return jobs;
}

std::vector<TitleJob> TranslationPlanning::titles(const std::vector<Article>& articles, const std::vector<Feed>& feeds,
                                                  const Cache& cache, std::string_view targetLanguage,
                                                  const LanguageRecognizer& recognizer) {
  // Lives for this call only, so it saves work just for titles repeated within the list.
  TitleLanguages languages(recognizer);
  return titles(articles, feeds, cache, targetLanguage, languages);
}

std::string TranslationPlanning::titleCacheKey(std::string_view title, std::string_view sourceLanguage,
                                               std::string_view targetLanguage) {
  // Going through a block gives titles the same key rule as article text. Cached translations are
  // found only under the same key, so a change here that alters it would leave the titles stored
  // earlier untranslated in the list and send them out again.
  const ContentBlock block{"title", "h1", std::string(title), SharedText(), std::nullopt};
  return block.cacheKey(sourceLanguage, targetLanguage);
}

}  // namespace vennic
