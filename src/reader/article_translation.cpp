/*
 * Decides when the open article gets translated, carries out the run and words the reading line.
 * Setting and mode changes end in automaticallyTranslate, which applies the policy and hands over
 * to startTranslation; that gives the driver a language pair or asks it to run again, and the
 * driver calls back into translate. What is left to do is not stored but derived by comparing the
 * screen's blocks and title with the store's translation cache, so an interrupted run resumes with
 * the remainder. After each suspension a run must check that this object still lives before
 * touching it, and check the generation before storing.
 */
#include "reader/article_translation.h"

#include <algorithm>
#include <utility>

#include "library/language_routing.h"
#include "library/localization.h"
#include "platform/text_cut.h"
#include "reader/reader_screen_model.h"
#include "reader/text_format.h"
#include "reader/translation_error_description.h"
#include "reader/translation_planning.h"

namespace vennic {
namespace {

// Below this many characters (grapheme clusters) of text the feed most likely gave a summary only.
constexpr std::size_t kShortContentCharacters = 600;

}  // namespace

ArticleTranslation::ArticleTranslation(ReaderScreenModel& screen, TranslationService& service)
    : screen_(screen),
      service_(service),
      localeIdentifier_(screen.settings().localeIdentifier()),
      driver_(service, [this](TranslationSession& session, CancellationToken token) {
        return translate(session, std::move(token));
      }) {
  connections_.push_back(screen_.settings().signalChanged.connect([this](AppSettings::Setting setting) {
    if (setting != AppSettings::Setting::interfaceLanguage) return;
    std::string now = screen_.settings().localeIdentifier();
    // The setting can be signalled while the effective identifier stays the same; without this
    // test a running translation would be dropped for nothing.
    if (now == localeIdentifier_) return;
    localeIdentifier_ = std::move(now);
    interfaceLanguageChanged();
  }));
  connections_.push_back(screen_.signalModeChanged().connect([this](ReadingMode mode) { modeChanged(mode); }));
}

ArticleTranslation::~ArticleTranslation() {
  // The handlers capture `this`, so they must not be reachable once the object is gone.
  for (sigc::connection& connection : connections_) connection.disconnect();
}

std::vector<ContentBlock> ArticleTranslation::missing() const {
  // An unknown language is keyed as "und". translateParts builds its keys the same way; if the two
  // differed, stored paragraphs would go on counting as missing.
  const std::string source = screen_.language().value_or("und");
  const std::string target = screen_.settings().localeIdentifier();
  const auto& cache = screen_.store().translations();
  std::vector<ContentBlock> found = screen_.candidates();
  std::erase_if(found, [&](const ContentBlock& block) { return cache.contains(block.cacheKey(source, target)); });
  return found;
}

std::optional<TitleJob> ArticleTranslation::titleJob() const {
  const std::optional<std::string>& language = screen_.language();
  const std::string target = screen_.settings().localeIdentifier();
  if (!language || LanguageRouting::matches(std::string_view(*language), target)) return std::nullopt;
  std::optional<std::string> source =
      LanguageRouting::titleSource(screen_.article().title, target, screen_.blockLanguages().recognizer());
  if (!source || LanguageRouting::matches(std::string_view(*source), target)) return std::nullopt;
  return TitleJob{screen_.article(), std::move(*source), target};
}

bool ArticleTranslation::needsTitle() const {
  const std::optional<TitleJob> job = titleJob();
  return job && !screen_.store().translations().contains(job->cacheKey());
}

std::string ArticleTranslation::status() const {
  const std::string target = screen_.settings().localeIdentifier();
  const std::optional<std::string>& language = screen_.language();
  if (language && LanguageRouting::matches(std::string_view(*language), target)) return L("中文文章 · 原文阅读");
  if (screen_.mode() != ReadingMode::original && screen_.wantsTranslation()) {
    const std::size_t candidates = screen_.candidates().size();
    // missing() filters the same candidates, so the difference cannot go below zero: 10 candidates
    // with 3 missing show 7 / 10.
    const std::size_t cached = candidates - missing().size();
    return fillFormat(L("中文译文 %d / %d 段 · 本地缓存"), {std::to_string(cached), std::to_string(candidates)});
  }
  return L("原文阅读 · 译文按需开启");
}

bool ArticleTranslation::isShort() const {
  std::string joined;
  for (const ContentBlock& block : screen_.blocks()) {
    if (block.isText()) joined += block.text;
  }
  // Asks whether the first 599 clusters are already the whole text. 599 clusters count as short,
  // 600 do not, and an article without text blocks is short too.
  return prefixOfGraphemes(joined, kShortContentCharacters - 1).size() == joined.size();
}

ArticleTranslation::ReadingLine ArticleTranslation::readingLine() const {
  ReadingLine line;
  line.status = status();
  const bool translating = screen_.mode() != ReadingMode::original;
  const std::optional<std::string>& language = screen_.language();
  const std::string target = screen_.settings().localeIdentifier();
  if (translating && screen_.translationActive()) {
    // While a run is active the spinner takes the button's place. Otherwise the button needs a
    // known foreign language and something left to translate, the same conditions under which
    // startTranslation has work.
    line.spinner = true;
  } else if (translating && language && !LanguageRouting::matches(std::string_view(*language), target) &&
             (!missing().empty() || needsTitle())) {
    line.button = screen_.problem() ? L("重试未完成段落") : L("翻译为中文");
  }
  if (translating && screen_.problem()) line.problem = screen_.problem();
  if (isShort()) line.shortNote = L("源内内容较短，可能仅为摘要。可从右上角打开原网页。");
  return line;
}

void ArticleTranslation::automaticallyTranslate() {
  const Feed* feed = screen_.feed();
  // An article without a feed is treated as having the automatic policy.
  const TranslationPolicy policy = feed ? feed->policy : TranslationPolicy::automatic;
  if (screen_.mode() == ReadingMode::original) return;
  if (!screen_.settings().translateBodies()) return;
  const std::optional<std::string>& language = screen_.language();
  const std::string target = screen_.settings().localeIdentifier();
  if (language && LanguageRouting::matches(std::string_view(*language), target)) return;
  switch (policy) {
    // Even here startTranslation still declines when the body's language is unknown.
    case TranslationPolicy::always: startTranslation(); return;
    case TranslationPolicy::disabled: return;
    case TranslationPolicy::automatic:
      // Under the automatic policy only English and Chinese variants other than the target start
      // unasked; a body in "fr" waits for the button.
      if (language && (*language == "en" || language->starts_with("zh"))) startTranslation();
      return;
  }
}

void ArticleTranslation::startTranslation() {
  const std::optional<std::string> language = screen_.language();
  const std::string target = screen_.settings().localeIdentifier();
  if (!language || LanguageRouting::matches(std::string_view(*language), target)) return;
  // Set before the check for missing work, so that a fully cached article still shows its
  // translations without a run.
  screen_.setWantsTranslation(true);
  screen_.setProblem(std::nullopt);
  if (missing().empty() && !needsTitle()) return;
  if (!driver_.configuration()) {
    driver_.setConfiguration(TranslationConfiguration{*language, target});
  } else {
    // A pair is already set, so the driver is told to run again instead of being given one.
    driver_.invalidate();
  }
}

void ArticleTranslation::disappear() { driver_.setConfiguration(std::nullopt); }

void ArticleTranslation::interfaceLanguageChanged() {
  // The generation changes first, so a run still waiting for an answer finds itself outdated and
  // stores nothing. Such a run also leaves the active flag alone, which is why the flag is cleared
  // here by hand.
  screen_.renewGeneration();
  driver_.setConfiguration(std::nullopt);
  screen_.setTranslationActive(false);
  screen_.setWantsTranslation(false);
  if (!screen_.loading()) automaticallyTranslate();
}

void ArticleTranslation::modeChanged(ReadingMode mode) {
  if (mode == ReadingMode::original) {
    // Same order as for a language change, but the wish for translations is kept, and the failure
    // text goes because it concerns a run no longer wanted.
    screen_.renewGeneration();
    driver_.setConfiguration(std::nullopt);
    screen_.setTranslationActive(false);
    screen_.setProblem(std::nullopt);
    return;
  }
  if (!screen_.loading()) automaticallyTranslate();
}

bool ArticleTranslation::current(const Uuid& generation) const {
  return screen_.generation() == generation && screen_.store().contains(screen_.article());
}

void ArticleTranslation::store(std::string key, std::string text) {
  LibraryStore& store = screen_.store();
  store.storeTranslation(std::move(key), std::move(text));
  // Saved after each result, so an abandoned run keeps what it had finished.
  store.save();
}

Task<> ArticleTranslation::translate(TranslationSession& session, CancellationToken token) {
  // Taken before the first suspension: the screen may close while the run waits, and afterwards
  // only the guard can tell whether members may be used.
  auto guard = lifetime_.guard();
  // The run's identity for its whole life; later comparisons are made against this copy.
  const Uuid generation = screen_.generation();
  if (missing().empty() && !needsTitle()) co_return;
  screen_.setTranslationActive(true);
  auto parts = translateParts(session, token, generation, guard);
  std::optional<TranslationError> failure = co_await parts;
  if (!guard.alive()) co_return;
  // Cancellation can show in the token or come back as an error from the service; neither is
  // reported to the user as a problem.
  const bool cancelled = token.isCancelled() || (failure && failure->kind == TranslationError::Kind::cancelled);
  if (failure && !cancelled && current(generation)) {
    screen_.setProblem(fillFormat(L("翻译未完成：%@ 已完成译文已保留，可重试或切换原文。首次使用可能需要下载语言包。"),
                                  {translationErrorDescription(*failure)}));
  }
  // Only the generation counts here, not whether the article is still in the library, so the
  // spinner also ends for a removed article. After a generation change the flag belongs to whoever
  // changed it.
  if (screen_.generation() == generation) screen_.setTranslationActive(false);
}

Task<std::optional<TranslationError>> ArticleTranslation::translateParts(TranslationSession& session,
                                                                          CancellationToken token, Uuid generation,
                                                                          LifetimeGuard guard) {
  using Failure = std::optional<TranslationError>;
  // An empty result means the run ended without an error to report, whether complete or outdated;
  // cancellation is returned as this error.
  const TranslationError cancellation{TranslationError::Kind::cancelled, session.pair().sourceLanguage,
                                      session.pair().targetLanguage};
  auto preparing = session.prepareTranslation();
  Result<Ok, TranslationError> prepared = co_await preparing;
  if (!guard.alive()) co_return Failure();
  if (!prepared) co_return Failure(prepared.error());

  // The title first, so that the heading changes before the paragraphs start to fill in.
  if (std::optional<TitleJob> job = titleJob(); job && !screen_.store().translations().contains(job->cacheKey())) {
    auto request = session.translate(job->article.title);
    Result<TranslationResponse, TranslationError> response = co_await request;
    // The order of checks matters: life first, since the later ones read members, then the error,
    // since a failed response has no value, then cancellation and generation before anything is
    // stored.
    if (!guard.alive()) co_return Failure();
    if (!response) co_return Failure(response.error());
    if (token.isCancelled()) co_return Failure(cancellation);
    if (!current(generation)) co_return Failure();
    store(job->cacheKey(), std::move(response.value().targetText));
  }

  // Read once for the whole plan, so that lookups and stores use the same keys throughout.
  const std::string source = screen_.language().value_or("und");
  const std::string target = screen_.settings().localeIdentifier();
  const std::vector<ContentBlock> plan = TranslationPlanning::body(
      screen_.blocks(), source, screen_.store().translations(), target, screen_.blockLanguages());
  // Steps through the plan by position, whatever is removed from a batch below: 30 paragraphs make
  // batches of at most 12, 12 and 6.
  for (std::size_t start = 0; start < plan.size(); start += kBatchSize) {
    if (token.isCancelled()) co_return Failure(cancellation);
    if (!current(generation)) co_return Failure();
    // A paragraph stored meanwhile (by a run beside this one) is not asked for again.
    std::vector<ContentBlock> batch(plan.begin() + static_cast<std::ptrdiff_t>(start),
                                    plan.begin() + static_cast<std::ptrdiff_t>(std::min(plan.size(), start + kBatchSize)));
    std::erase_if(batch, [&](const ContentBlock& block) {
      return screen_.store().translations().contains(block.cacheKey(source, target));
    });
    if (batch.empty()) continue;
    std::vector<TranslationRequest> requests;
    requests.reserve(batch.size());
    // The block id travels with the text, so answers are matched by id and may arrive in any
    // order.
    for (const ContentBlock& block : batch) requests.push_back(TranslationRequest{block.text, block.id});
    TranslationBatch responses = session.translate(std::move(requests));
    for (;;) {
      auto next = responses.next();
      TranslationBatch::Step step = co_await next;
      if (!guard.alive()) co_return Failure();
      if (!step) co_return Failure(step.error());
      // A step without a value marks the end of the batch.
      if (!step.value()) break;
      if (token.isCancelled()) co_return Failure(cancellation);
      const TranslationResponse& response = *step.value();
      // A response naming no block of this batch is dropped: its paragraph waits for the next run.
      if (!response.clientIdentifier || !current(generation)) continue;
      auto block = std::find_if(batch.begin(), batch.end(),
                                [&](const ContentBlock& b) { return b.id == *response.clientIdentifier; });
      if (block == batch.end()) continue;
      store(block->cacheKey(source, target), response.targetText);
    }
  }
  co_return Failure();
}

}  // namespace vennic
