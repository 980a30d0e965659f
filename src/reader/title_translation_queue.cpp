/*
 * Turns the listed titles into translation runs, one language pair at a time. A new listing, pause
 * state, subscription list or interface language ends in revise(), which calls schedule() only if
 * the digest changed and the list is on screen. schedule() fills the batch and hands its pair to
 * the driver, which calls back into translate(). A run works on its own copy of the batch and
 * compares generations after its suspensions, so a newer schedule() or disappear() makes it stop
 * quietly. A run that stored something and left titles over schedules again, which is how the next
 * pair gets its turn.
 */
#include "reader/title_translation_queue.h"

#include <algorithm>
#include <utility>

#include "library/digest.h"
#include "library/localization.h"
#include "reader/text_format.h"
#include "reader/translation_error_description.h"
#include "reader/translation_planning.h"

namespace vennic {

TitleTranslationQueue::TitleTranslationQueue(LibraryStore& store, AppSettings& settings, TranslationService* service,
                                             const LanguageRecognizer& recognizer)
    : store_(store),
      settings_(settings),
      service_(service ? *service : TranslationService::standard()),
      languages_(recognizer),
      driver_(service_, [this](TranslationSession& session, CancellationToken token) {
        return translate(session, std::move(token));
      }) {
  using Field = LibraryStore::Field;
  // The plan must go before revise(), which may schedule at once and would otherwise pick its
  // batch from a plan made under the old policies.
  connections_.push_back(store_.signalChanged(Field::feeds).connect([this] {
    plan_.reset();
    revise();
    changed();
  }));
  // The index holds pointers to the store's articles and views of their ids, so it cannot outlive
  // a change of them. The plan stays: it is made from the listing handed to update().
  connections_.push_back(store_.signalChanged(Field::articles).connect([this] {
    library_.reset();
    changed();
  }));
  connections_.push_back(store_.signalChanged(Field::translations).connect([this] { changed(); }));
  connections_.push_back(settings_.signalChanged.connect([this](AppSettings::Setting setting) {
    if (setting != AppSettings::Setting::interfaceLanguage) return;
    plan_.reset();
    revise();
    changed();
  }));
  // Gives the revision its first value; nothing is scheduled, as the list has not appeared yet.
  revise();
}

// The connected lambdas hold this queue, while the store and the settings may go on emitting after
// it is gone.
TitleTranslationQueue::~TitleTranslationQueue() {
  for (sigc::connection& connection : connections_) connection.disconnect();
}

void TitleTranslationQueue::update(Listing articles, bool paused) {
  // A null listing becomes an empty one, so that articles_ can be dereferenced everywhere without
  // a check.
  if (!articles) articles = std::make_shared<const std::vector<Article>>();
  const bool sameListing = articles == articles_ || *articles == *articles_;
  if (sameListing && paused == paused_) return;
  articles_ = std::move(articles);
  paused_ = paused;
  // A change of the pause alone keeps the plan, which does not depend on it.
  if (!sameListing) plan_.reset();
  revise();
  changed();
}

void TitleTranslationQueue::appear() {
  appeared_ = true;
  schedule();
}

void TitleTranslationQueue::disappear() {
  appeared_ = false;
  // The new generation makes a run under way return at its next check without recording a failure.
  // Such a run leaves active_ alone, so it is cleared here.
  generation_ = Uuid::random();
  driver_.setConfiguration(std::nullopt);
  setActive(false);
}

void TitleTranslationQueue::revise() {
  std::string text;
  const std::vector<Article>& articles = *articles_;
  for (std::size_t i = 0; i < articles.size(); ++i) {
    if (i > 0) text += '|';
    text += articles[i].id;
    text += articles[i].title;
  }
  // Only the id and policy of a subscription count, so any other change to one leaves the digest
  // as it was and does not interrupt a run.
  for (const Feed& feed : store_.feeds()) {
    text += feed.id.text();
    text += translation_policy::rawValue(feed.policy);
  }
  text += paused_ ? "true" : "false";
  text += settings_.localeIdentifier();
  std::string revision = digest(text);
  if (revision == revision_) return;
  revision_ = std::move(revision);
  // Off screen the new digest is still recorded; the change is not lost, because appear()
  // schedules without comparing digests.
  if (appeared_) schedule();
}

const std::vector<TitleTranslationQueue::Planned>& TitleTranslationQueue::uncachedPlan() const {
  if (plan_) return *plan_;
  const TranslationPlanning::Cache nothing;
  std::vector<TitleJob> jobs = TranslationPlanning::titles(*articles_, store_.feeds(), nothing,
                                                           settings_.localeIdentifier(), languages_);
  std::vector<Planned>& plan = plan_.emplace();
  plan.reserve(jobs.size());
  // All jobs of a plan share one target, so comparing the source is enough. Sources en, en, ja, en
  // ask the service three times, the second title reusing the first answer.
  std::optional<std::pair<std::string, bool>> last;  // one answer per run of one source language
  for (TitleJob& job : jobs) {
    // A pair the machine cannot translate would fail every run at once and keep the pairs after it
    // from ever being reached: its titles stay as they are, as those of a disabled subscription do.
    if (!last || last->first != job.sourceLanguage) {
      last.emplace(job.sourceLanguage, service_.canTranslate(job.sourceLanguage, job.targetLanguage));
    }
    if (!last->second) continue;
    // Planning has just remembered this title, so the key is looked up, not digested again. It has
    // to be read before the job is moved away.
    std::string key = languages_.title(job.article.title, job.targetLanguage).cacheKey;
    plan.push_back(Planned{std::move(job), std::move(key)});
  }
  return plan;
}

std::vector<TitleJob> TitleTranslationQueue::pending() const {
  std::vector<TitleJob> jobs;
  const auto& cache = store_.translations();
  for (const Planned& planned : uncachedPlan()) {
    if (!cache.contains(planned.key)) jobs.push_back(planned.job);
  }
  return jobs;
}

std::size_t TitleTranslationQueue::pendingCount() const {
  const auto& cache = store_.translations();
  const auto& plan = uncachedPlan();
  return static_cast<std::size_t>(
      std::count_if(plan.begin(), plan.end(), [&](const Planned& planned) { return !cache.contains(planned.key); }));
}

TitleTranslationQueue::Strip TitleTranslationQueue::strip() const {
  Strip strip;
  strip.shown = !paused_ && (active_ || problem_);
  // Returning here keeps a hidden strip from building the plan or counting anything.
  if (!strip.shown) return strip;
  strip.spinner = active_;
  const std::size_t left = pendingCount();
  if (active_) {
    strip.caption = fillFormat(L("正在翻译标题 · 剩余 %d 条"), {std::to_string(left)});
  } else {
    strip.caption = problem_.value_or("");
    // A failure can outlast its titles, for instance when the rest were translated elsewhere; the
    // text then stays but there is nothing to retry.
    strip.retry = left > 0;
  }
  return strip;
}

void TitleTranslationQueue::setActive(bool active) {
  // Signals only a real switch, so callers may set the same state repeatedly without causing a
  // redraw.
  if (std::exchange(active_, active) != active) changed();
}

void TitleTranslationQueue::schedule() {
  // Renewed before anything else, so that a run still suspended finds itself outdated and cannot
  // touch the state set up below.
  generation_ = Uuid::random();
  const bool hadProblem = problem_.has_value();
  problem_.reset();
  setActive(false);
  if (hadProblem) changed();
  std::vector<TitleJob> jobs = paused_ ? std::vector<TitleJob>() : pending();
  if (jobs.empty()) {
    driver_.setConfiguration(std::nullopt);
    batch_.clear();
    return;
  }
  const std::string source = jobs.front().sourceLanguage;
  const std::string target = jobs.front().targetLanguage;
  // The first pending title decides the pair. With sources en, ja, en the batch holds the two
  // English titles; the Japanese one waits for the schedule() that follows a successful run.
  std::erase_if(jobs, [&](const TitleJob& job) { return job.sourceLanguage != source; });
  // Set before the driver is told, because translate() copies the batch when it starts.
  batch_ = std::move(jobs);
  TranslationConfiguration pair{source, target};
  if (driver_.configuration() == pair) {
    driver_.invalidate();
  } else {
    driver_.setConfiguration(std::move(pair));
  }
}

bool TitleTranslationQueue::inLibrary(const TitleJob& job) const {
  if (!library_) {
    auto& byID = library_.emplace();
    byID.reserve(store_.articles().size());
    // The first article of each id, as the store's own look-ups find it.
    for (const Article& article : store_.articles()) byID.emplace(article.id, &article);
  }
  // Removed or retitled while it was being translated: the translation would be nobody's.
  auto found = library_->find(job.article.id);
  return found != library_->end() && found->second->title == job.article.title;
}

Task<> TitleTranslationQueue::translate(TranslationSession& session, CancellationToken token) {
  // Taken before the first suspension: the queue may be destroyed while the run waits, and the
  // guard is what tells the resumed run so.
  auto guard = lifetime_.guard();
  const Uuid generation = generation_;
  std::vector<TitleJob> jobs = batch_;
  // Time may pass between schedule() and the start of the run, so titles stored since then are
  // dropped.
  std::erase_if(jobs, [&](const TitleJob& job) { return store_.translations().contains(job.cacheKey()); });
  if (jobs.empty() || paused_) co_return;
  setActive(true);
  auto chunks = translateChunks(session, token, std::move(jobs), generation, guard);
  Outcome outcome = co_await chunks;
  // This check comes before the next one, since generation_ is itself a member of the queue.
  if (!guard.alive()) co_return;
  // An outdated run leaves without setActive(false): whoever renewed the generation has already
  // reset the state, and a newer run may be active by now.
  if (generation_ != generation) co_return;
  if (outcome.failure) {
    // Cancellation is no failure to the user, so it leaves no text in the strip; the run merely
    // goes inactive below.
    const bool cancelled = token.isCancelled() || outcome.failure->kind == TranslationError::Kind::cancelled;
    if (!cancelled) {
      // While active_ is set, strip() still shows the count; the failure appears with the
      // setActive(false) at the end.
      problem_ = fillFormat(L("标题暂未译完，原文可读。%@"), {translationErrorDescription(*outcome.failure)});
      changed();
    }
  } else if (outcome.stored > 0 && pendingCount() > 0) {
    // The next pair, or titles that came meanwhile. A run that stored nothing does not go round
    // again: its titles wait for the next change of the listing or for "重试".
    schedule();
    co_return;
  }
  setActive(false);
}

Task<TitleTranslationQueue::Outcome> TitleTranslationQueue::translateChunks(TranslationSession& session,
                                                                           CancellationToken token,
                                                                           std::vector<TitleJob> jobs,
                                                                           Uuid generation, LifetimeGuard guard) {
  Outcome outcome;
  const TranslationError cancellation{TranslationError::Kind::cancelled, session.pair().sourceLanguage,
                                      session.pair().targetLanguage};
  auto preparing = session.prepareTranslation();
  Result<Ok, TranslationError> prepared = co_await preparing;
  if (!guard.alive()) co_return outcome;
  // A failed preparation ends the run before any title is sent, with nothing stored.
  if (!prepared) {
    outcome.failure = prepared.error();
    co_return outcome;
  }
  // Thirty titles go out as 12, 12 and 6; the end of each slice is capped at the size of the list.
  for (std::size_t start = 0; start < jobs.size(); start += kChunkSize) {
    if (token.isCancelled()) {
      outcome.failure = cancellation;
      co_return outcome;
    }
    // Ends without a failure, since translate() discards the outcome of an outdated run anyway.
    if (generation_ != generation) co_return outcome;
    // A title translated meanwhile (by the reader, say) is not asked for again.
    std::vector<TitleJob> chunk(jobs.begin() + static_cast<std::ptrdiff_t>(start),
                                jobs.begin() + static_cast<std::ptrdiff_t>(std::min(jobs.size(), start + kChunkSize)));
    std::erase_if(chunk, [&](const TitleJob& job) { return store_.translations().contains(job.cacheKey()); });
    if (chunk.empty()) continue;
    std::vector<TranslationRequest> requests;
    requests.reserve(chunk.size());
    // The article id travels along as the client identifier, so each response is matched by id and
    // not by its place in the batch.
    for (const TitleJob& job : chunk) requests.push_back(TranslationRequest{job.article.title, job.article.id});
    TranslationBatch responses = session.translate(std::move(requests));
    for (;;) {
      auto next = responses.next();
      TranslationBatch::Step step = co_await next;
      if (!guard.alive()) co_return outcome;
      // An error ends the whole run, not just this chunk; titles stored before it are kept and
      // counted.
      if (!step) {
        outcome.failure = step.error();
        co_return outcome;
      }
      // An empty step marks the end of this chunk's responses, and the next chunk follows.
      if (!step.value()) break;
      // Checked again after the wait, so that a response arriving after cancellation is not
      // stored.
      if (token.isCancelled()) {
        outcome.failure = cancellation;
        co_return outcome;
      }
      if (generation_ != generation) co_return outcome;
      const TranslationResponse& response = *step.value();
      if (!response.clientIdentifier) continue;
      auto job = std::find_if(chunk.begin(), chunk.end(),
                              [&](const TitleJob& j) { return j.article.id == *response.clientIdentifier; });
      // A response for an id outside the chunk, or for an article since removed or retitled, is
      // skipped and the run goes on.
      if (job == chunk.end() || !inLibrary(*job)) continue;
      store_.storeTranslation(job->cacheKey(), response.targetText);
      // Saving after each title means a later error or stop loses none of the titles already
      // received.
      store_.save();
      ++outcome.stored;
    }
  }
  co_return outcome;
}

}  // namespace vennic
