#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "library/content_block.h"
#include "library/reading_mode.h"
#include "platform/async.h"
#include "platform/translation_error.h"
#include "platform/translation_service.h"
#include "platform/translation_task_driver.h"
#include "reader/title_job.h"

namespace vennic {

class ReaderScreenModel;

// The translation side of one reader screen: whether a translation starts by itself, the run that
// translates the title and then the planned paragraphs in batches of 12, storing and saving every
// result as it arrives, and what the reading line above the page shows. Owned by its screen's
// model, whose state it reads and writes; runs come from the task driver, one at a time.
//
// The target is always the interface language (`localeIdentifier`). A run remembers the screen's
// `generation` when it starts: once that changed (the interface language, the mode `original`, the
// screen going away) it stores nothing and changes no state, and so it does once the article left
// the library. Main thread only.
class ArticleTranslation {
 public:
  // Paragraphs go to the translator at most this many per batch call.
  static constexpr std::size_t kBatchSize = 12;

  ArticleTranslation(ReaderScreenModel& screen, TranslationService& service);
  ~ArticleTranslation();
  ArticleTranslation(const ArticleTranslation&) = delete;
  ArticleTranslation& operator=(const ArticleTranslation&) = delete;

  // The language pair of the translation task; none while no run is wanted.
  const std::optional<TranslationConfiguration>& configuration() const { return driver_.configuration(); }
  // Whether a run is under way (a cancelled one that has not returned yet included) or due to start.
  bool busy() const { return driver_.busy(); }

  // Derived values, worked out at every call.
  // The candidates whose translation is not cached under the body's language.
  std::vector<ContentBlock> missing() const;
  // The title to translate with the body: none while the body is in the interface language or of
  // unknown language, or when the title is blank or in the interface language itself.
  std::optional<TitleJob> titleJob() const;
  bool needsTitle() const;

  // What the reading line shows, every text looked up already.
  struct ReadingLine {
    std::string status;
    bool spinner = false;
    std::optional<std::string> button;   // "翻译为中文", or "重试未完成段落" after a failure
    std::optional<std::string> problem;  // the failure text, orange and selectable
    std::optional<std::string> shortNote;
  };
  ReadingLine readingLine() const;
  std::string status() const;
  // Whether the article's text blocks hold too little to be more than a summary.
  bool isShort() const;

  // After a successful preparation and from both handlers: starts a run when the subscription's
  // policy, the body-translation setting, the mode and the body's language call for one.
  void automaticallyTranslate();
  // The reading line's button: shows the translations and asks for what is missing.
  void startTranslation();
  // The screen went away: no run is wanted any more (the model renews the generation).
  void disappear();

 private:
  // The handlers, never for the initial value.
  void interfaceLanguageChanged();
  void modeChanged(ReadingMode mode);

  // One run with the session the driver hands over.
  Task<> translate(TranslationSession& session, CancellationToken token);
  // The run's steps after it went active; the error that ended it, if one did.
  Task<std::optional<TranslationError>> translateParts(TranslationSession& session, CancellationToken token,
                                                        Uuid generation, LifetimeGuard guard);
  bool current(const Uuid& generation) const;
  void store(std::string key, std::string text);

  ReaderScreenModel& screen_;
  TranslationService& service_;
  std::string localeIdentifier_;  // the last one heard of, to tell a change
  std::vector<sigc::connection> connections_;
  TranslationTaskDriver driver_;
  Lifetime lifetime_;  // last, so that it dies first
};

}  // namespace vennic
