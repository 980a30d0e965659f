#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sigc++/sigc++.h>

#include "library/app_settings.h"
#include "library/article.h"
#include "library/library_store.h"
#include "platform/async.h"
#include "platform/language_recognizer.h"
#include "platform/translation_service.h"
#include "platform/translation_task_driver.h"
#include "platform/uuid.h"
#include "reader/title_job.h"
#include "reader/title_languages.h"

namespace vennic {

// The background translator of the listed titles, without any widget: it takes the titles of the
// listed articles that still need a translation into the interface language, one language pair at
// a time, twelve per request, and stores and saves every result as it arrives; the list shows a
// cached translation in place of its title. Its strip under the list shows a run under way or the
// failure of the last one.
//
// The owner hands it the listed articles and whether it is paused (reader shown, select mode, or
// title translation off) on every redraw of the list, and tells it when the list's slot comes on
// screen and goes. It schedules on its appearance and whenever `revision` changes; storing a
// translation changes no revision.
//
// The strip counts the titles left after every stored title, over listings of thousands: the plan
// without the cache is kept until the listing, the subscriptions or the interface language change,
// and each count only looks its keys up in the cache. (A key the cache holds takes every repetition
// of its title out of the plan, so filtering the kept plan gives exactly the plan of the cache.)
// Which pairs the machine translates is asked once per kept plan. Main thread only.
class TitleTranslationQueue {
 public:
  // Titles go to the translator at most this many per batch call.
  static constexpr std::size_t kChunkSize = 12;

  // `service` and `recognizer` default to the program's; given ones must outlive the queue.
  TitleTranslationQueue(LibraryStore& store, AppSettings& settings, TranslationService* service = nullptr,
                        const LanguageRecognizer& recognizer = LanguageRecognizer::standard());
  ~TitleTranslationQueue();
  TitleTranslationQueue(const TitleTranslationQueue&) = delete;
  TitleTranslationQueue& operator=(const TitleTranslationQueue&) = delete;

  // Emitted after every change of what the strip shows: this state, and the store's translations,
  // subscriptions and articles it counts.
  sigc::signal<void()>& signalChanged() { return changed_; }

  using Listing = std::shared_ptr<const std::vector<Article>>;
  // The listed articles in list order, and the pause condition. Handing the same listing again
  // costs nothing; an equal new one costs a comparison.
  void update(Listing articles, bool paused);
  // The list's slot came on screen, and went.
  void appear();
  void disappear();
  // The strip's "重试".
  void retry() { schedule(); }

  AppSettings& settings() const { return settings_; }
  const std::vector<Article>& articles() const { return *articles_; }
  bool paused() const { return paused_; }
  bool active() const { return active_; }
  const std::optional<std::string>& problem() const { return problem_; }
  const std::vector<TitleJob>& batch() const { return batch_; }
  const std::optional<TranslationConfiguration>& configuration() const { return driver_.configuration(); }
  const Uuid& generation() const { return generation_; }
  // Whether a run is under way (a cancelled one that has not returned yet included) or due to start.
  bool busy() const { return driver_.busy(); }

  // The titles still to translate, in list order: the plan of the listed titles, without titles
  // whose language pair this machine cannot translate (they stay readable untranslated).
  std::vector<TitleJob> pending() const;
  // How many there are.
  std::size_t pendingCount() const;
  // The digest of the listing's ids and titles, the subscriptions and their policies, the pause
  // and the interface language.
  const std::string& revision() const { return revision_; }

  // What the strip shows, its texts looked up already.
  struct Strip {
    bool shown = false;    // not paused, and a run under way or a failure to show
    bool spinner = false;  // a run is under way
    std::string caption;   // the titles left, or the failure
    bool retry = false;    // no run under way and titles left
  };
  Strip strip() const;

 private:
  void changed() { changed_.emit(); }
  void revise();
  // The plan of the listed titles as if nothing were cached, with each job's title cache key.
  struct Planned {
    TitleJob job;
    std::string key;
  };
  const std::vector<Planned>& uncachedPlan() const;
  void schedule();
  void setActive(bool active);
  Task<> translate(TranslationSession& session, CancellationToken token);
  // The run's steps after it went active: how many titles it stored, and the error that ended it.
  struct Outcome {
    std::size_t stored = 0;
    std::optional<TranslationError> failure;
  };
  Task<Outcome> translateChunks(TranslationSession& session, CancellationToken token, std::vector<TitleJob> jobs,
                                Uuid generation, LifetimeGuard guard);
  // Whether the library still holds the job's article with its title.
  bool inLibrary(const TitleJob& job) const;

  LibraryStore& store_;
  AppSettings& settings_;
  TranslationService& service_;
  mutable TitleLanguages languages_;

  Listing articles_ = std::make_shared<const std::vector<Article>>();
  bool paused_ = false;
  bool appeared_ = false;
  std::string revision_;
  std::vector<TitleJob> batch_;
  Uuid generation_ = Uuid::random();
  bool active_ = false;
  std::optional<std::string> problem_;
  mutable std::optional<std::vector<Planned>> plan_;  // none until asked for after a change
  // The library's articles by id, made when first asked for after a change of them.
  mutable std::optional<std::unordered_map<std::string_view, const Article*>> library_;

  std::vector<sigc::connection> connections_;
  sigc::signal<void()> changed_;
  TranslationTaskDriver driver_;
  Lifetime lifetime_;  // last, so that it dies first
};

}  // namespace vennic
