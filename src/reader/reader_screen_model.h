#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sigc++/sigc++.h>

#include "library/app_settings.h"
#include "library/article.h"
#include "library/content_block.h"
#include "library/feed.h"
#include "library/library_store.h"
#include "library/reading_mode.h"
#include "platform/async.h"
#include "platform/error.h"
#include "platform/language_recognizer.h"
#include "platform/translation_service.h"
#include "platform/url.h"
#include "platform/uuid.h"
#include "reader/article_translation.h"
#include "reader/article_web_view.h"
#include "reader/block_extractor.h"
#include "reader/block_languages.h"

namespace vennic {

// The state and decisions of the reader screen for one opened article, without any widget: the
// body's preparation (from the content cache or an extraction), the reading mode, the page value
// the web view shows and where its position reports go. The GTK screen shows what this holds and
// redraws on signalChanged; a new article (or a changed version of one) gets a new model.
// Main thread only.
class ReaderScreenModel {
 public:
  // Makes one extractor for one extraction.
  using ExtractorFactory = std::function<std::unique_ptr<BlockExtractor>()>;

  // The address handed to the extraction when neither the article nor its subscription has one:
  // "invalid" is reserved, so nothing relative in the article can ever resolve to a real host.
  static constexpr std::string_view kPlaceholderBaseURL = "https://article.invalid/";

  // `makeExtractor` defaults to the program's ContentExtractor, `translator` to the program's
  // translator; a given translator must outlive the model.
  ReaderScreenModel(Article article, LibraryStore& store, AppSettings& settings, ExtractorFactory makeExtractor = {},
                    TranslationService* translator = nullptr,
                    const LanguageRecognizer& recognizer = LanguageRecognizer::standard());
  ~ReaderScreenModel();
  ReaderScreenModel(const ReaderScreenModel&) = delete;
  ReaderScreenModel& operator=(const ReaderScreenModel&) = delete;

  // The article as it was when the screen was made; every store call uses its id.
  const Article& article() const { return article_; }
  LibraryStore& store() const { return store_; }
  AppSettings& settings() const { return settings_; }
  // The article's translation: its run, its handlers and the reading line.
  ArticleTranslation& translation() const { return *translation_; }
  // The language of each block, remembered for as long as the screen lives.
  BlockLanguages& blockLanguages() const { return *languages_; }

  // Emitted after every change of what the screen shows: this state, and the store's and the
  // settings' fields it reads (articles, subscriptions, translations, every setting).
  sigc::signal<void()>& signalChanged() { return changed_; }

  // View state.
  const std::vector<ContentBlock>& blocks() const { return blocks_; }
  ReadingMode mode() const { return mode_; }
  bool loading() const { return loading_; }
  bool translationActive() const { return translationActive_; }
  bool wantsTranslation() const { return wantsTranslation_; }
  const std::optional<std::string>& problem() const { return problem_; }
  const std::optional<std::string>& bodyProblem() const { return bodyProblem_; }
  const Uuid& generation() const { return generation_; }
  bool confirmingDeletion() const { return confirmingDeletion_; }

  // The reading-mode picker, and the translation's own writes.
  void setMode(ReadingMode mode);
  void setTranslationActive(bool active);
  void setWantsTranslation(bool wants);
  void setProblem(std::optional<std::string> problem);
  void renewGeneration() { generation_ = Uuid::random(); }

  // The header's actions: each ends in one store operation on the screen's article (nothing
  // happens when the library no longer holds it).
  void toggleStar();
  void toggleReadLater();
  void toggleRead();  // the opposite of the store's read flag
  // The delete button only asks; the confirmation's answer closes it either way, and deletes the
  // article for ReaderActions::kDelete. The library window then closes the reader, which may
  // destroy this model inside the call: nothing runs after the deletion.
  void requestDeletion();
  void answerDeletion(std::string_view response);

  // Runs after a change of `mode` with its net value, from the main loop: several changes in a
  // row give one call, and none when the mode ends where it started (never for the initial value).
  // By then the new mode is stored with the article's reading position; the translation's own
  // steps for a new mode listen here.
  sigc::signal<void(ReadingMode)>& signalModeChanged() { return modeChanged_; }

  // Derived values, worked out at every call.
  const Feed* feed() const;                   // the article's subscription, or null
  const Article& currentArticle() const;      // the store's copy, else the screen's own
  const std::optional<std::string>& language() const;  // the body's language, none while unknown
  // The text blocks to translate: none while the body is in the interface language or of
  // unknown language; otherwise every text block whose own language is another (or unknown).
  std::vector<ContentBlock> candidates() const;
  // The mode the page is built in: `mode` for an article in another language than the
  // interface's that the translation layer can translate into it, otherwise `original`.
  ReadingMode pageMode() const;
  // Whether the header offers the mode picker: the body is not known to be in the interface language.
  bool showsModePicker() const;
  // The article's address for "open in browser": only http and https ones.
  std::optional<Url> browserURL() const;

  // The page for the web view, in the given appearance. Its positions are stored with the
  // current mode; whatever it captures stays valid after this model is gone.
  ArticleWebView page(ColorScheme scheme) const;

  // The screen came on screen: the mode from the settings, then the article's saved mode, then
  // the body. Spawn it once per screen.
  Task<> appear();
  // The screen went away: running translations stop writing, the preparation stops at its next
  // checkpoint, the library is saved.
  void disappear();

  // Sets `mode` from the reading-display setting (also on every later change of it).
  void applyReadingDisplay();
  // Prepares the body: from the content cache when it was made from this html, else through an
  // extraction whose blocks are cached. Ends with `loading` false and the blocks or
  // `bodyProblem`; a cancellation or an article that vanished meanwhile leaves `loading` true.
  Task<> prepare();
  // Decides whether a translation starts by itself once the body is prepared (ArticleTranslation).
  void automaticallyTranslate();

 private:
  void changed() { changed_.emit(); }
  void setBlocks(std::vector<ContentBlock> blocks);
  void fail(const Error& error);
  Url baseURL() const;
  void postModeChange();
  void rememberMode(ReadingMode mode);

  Article article_;
  std::string htmlDigest_;
  LibraryStore& store_;
  AppSettings& settings_;
  ExtractorFactory makeExtractor_;
  TranslationService& translator_;
  std::shared_ptr<BlockLanguages> languages_;

  std::vector<ContentBlock> blocks_;
  ReadingMode mode_ = ReadingMode::bilingual;
  bool loading_ = true;
  bool translationActive_ = false;
  bool wantsTranslation_ = false;
  std::optional<std::string> problem_;
  std::optional<std::string> bodyProblem_;
  Uuid generation_ = Uuid::random();
  bool confirmingDeletion_ = false;
  std::optional<std::string> language_;  // of blocks_, worked out when they are set

  ReadingMode reportedMode_ = ReadingMode::bilingual;
  bool modeChangePosted_ = false;
  CancellationToken cancel_;
  std::vector<sigc::connection> connections_;
  sigc::signal<void()> changed_;
  sigc::signal<void(ReadingMode)> modeChanged_;
  std::unique_ptr<ArticleTranslation> translation_;  // uses the signals above
  Lifetime lifetime_;  // last, so that it dies first
};

}  // namespace vennic
