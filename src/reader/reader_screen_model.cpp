/*
 * Holds the state of one opened article and turns it into page values for the screen. appear()
 * settles the mode and then prepares the blocks, from the store's cache or by extraction, and
 * setBlocks() derives the language that decides on translation, picker and page mode. Every
 * visible change ends in changed(), including those that come from the store and the settings.
 * Work that waits can outlive the model or its screen, so it checks a lifetime guard, and
 * preparation also checks a cancellation token. disappear() cancels what is running and saves the
 * store.
 */
#include "reader/reader_screen_model.h"

#include <chrono>
#include <utility>

#include "feeds/reader_error.h"
#include "library/digest.h"
#include "library/language_routing.h"
#include "library/localization.h"
#include "library/reader_display.h"
#include "platform/cancellation_error.h"
#include "platform/text_cut.h"
#include "reader/content_extractor.h"
#include "reader/reader_actions.h"

namespace vennic {

// The digest of the HTML is taken once, for the article as it was opened, and serves as the
// version of its cached blocks. An empty factory means ContentExtractor, and a null translator the
// standard service.
ReaderScreenModel::ReaderScreenModel(Article article, LibraryStore& store, AppSettings& settings,
                                     ExtractorFactory makeExtractor, TranslationService* translator,
                                     const LanguageRecognizer& recognizer)
    : article_(std::move(article)),
      htmlDigest_(digest(article_.html)),
      store_(store),
      settings_(settings),
      makeExtractor_(std::move(makeExtractor)),
      translator_(translator ? *translator : TranslationService::standard()),
      languages_(std::make_shared<BlockLanguages>(recognizer)) {
  if (!makeExtractor_) makeExtractor_ = [] { return std::make_unique<ContentExtractor>(); };
  translation_ = std::make_unique<ArticleTranslation>(*this, translator_);
  using Field = LibraryStore::Field;
  for (Field field : {Field::articles, Field::feeds, Field::translations}) {
    connections_.push_back(store_.signalChanged(field).connect([this] { changed(); }));
  }
  connections_.push_back(settings_.signalChanged.connect([this](AppSettings::Setting setting) {
    // The mode is changed before the general notice, so listeners of that notice already find the
    // new one.
    if (setting == AppSettings::Setting::readingDisplay) applyReadingDisplay();
    changed();
  }));
}

// The translation refers back to this model, so it goes while the rest is still whole. An
// extraction still waiting is cancelled, and its coroutine finds the guard dead when it resumes.
ReaderScreenModel::~ReaderScreenModel() {
  translation_.reset();
  cancel_.cancel();
  for (sigc::connection& connection : connections_) connection.disconnect();
}

// The screen hears of the new mode at once; storing it and telling the mode's listeners wait for
// postModeChange().
void ReaderScreenModel::setMode(ReadingMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  postModeChange();
  changed();
}

// Gathers the mode changes made before the main loop runs again into one report. Going from one
// mode to another and back in that time reports nothing, because `mode_` equals `reportedMode_`
// again. The flag falls before that check, so a later change can post anew.
void ReaderScreenModel::postModeChange() {
  if (modeChangePosted_) return;
  modeChangePosted_ = true;
  spawn([this, guard = lifetime_.guard()]() -> Task<> {
    co_await sleepFor(std::chrono::milliseconds(0));
    if (!guard.alive()) co_return;
    modeChangePosted_ = false;
    if (mode_ == reportedMode_) co_return;
    reportedMode_ = mode_;
    rememberMode(mode_);
    modeChanged_.emit(mode_);
  });
}

void ReaderScreenModel::rememberMode(ReadingMode mode) {
  // The mode is kept with the position, so that reopening the article opens it in this mode.
  ReadingProgress progress;
  // The stored progress is the starting point, so that the anchor, offset and fraction are kept
  // and only the mode is replaced.
  if (auto stored = store_.readingProgress().find(article_.id); stored != store_.readingProgress().end()) {
    progress = stored->second;
  }
  progress.mode = std::string(reading_mode::rawValue(mode));
  store_.rememberReading(article_.id, progress);
}

void ReaderScreenModel::setTranslationActive(bool active) {
  if (std::exchange(translationActive_, active) != active) changed();
}

void ReaderScreenModel::setWantsTranslation(bool wants) {
  if (std::exchange(wantsTranslation_, wants) != wants) changed();
}

void ReaderScreenModel::setProblem(std::optional<std::string> problem) {
  if (problem_ == problem) return;
  problem_ = std::move(problem);
  changed();
}

void ReaderScreenModel::toggleStar() { store_.star(article_.id); }

void ReaderScreenModel::toggleReadLater() { store_.readLater(article_.id); }

// The store's present flag is negated, not the one the article was opened with, which may be out
// of date.
void ReaderScreenModel::toggleRead() { store_.setRead(article_.id, !currentArticle().isRead); }

void ReaderScreenModel::requestDeletion() {
  if (std::exchange(confirmingDeletion_, true)) return;
  changed();
}

void ReaderScreenModel::answerDeletion(std::string_view response) {
  // Any answer lowers the flag first, so the screen's refresh finds the question settled before a
  // deletion can close the reader. Answers other than kDelete end here.
  if (std::exchange(confirmingDeletion_, false)) changed();
  if (response != ReaderActions::kDelete) return;
  // The deletion closes the reader: what it needs is copied first, and nothing follows it.
  LibraryStore& store = store_;
  LibraryStore::IDSet ids{article_.id};
  store.deleteArticles(ids);
}

const Feed* ReaderScreenModel::feed() const {
  for (const Feed& feed : store_.feeds()) {
    if (feed.id == article_.feedID) return &feed;
  }
  return nullptr;
}

// Falls back to the opened copy once the article has left the store. The reference may point into
// the store's list, so don't hold it across a change of the store.
const Article& ReaderScreenModel::currentArticle() const {
  for (const Article& article : store_.articles()) {
    if (article.id == article_.id) return article;
  }
  return article_;
}

const std::optional<std::string>& ReaderScreenModel::language() const { return language_; }

// Blocks and language are set together, since every later decision reads both. An article of
// images alone has no text and so no language, which means no candidates and the original mode.
void ReaderScreenModel::setBlocks(std::vector<ContentBlock> blocks) {
  blocks_ = std::move(blocks);
  // The body's language: the text blocks joined with line breaks, at most 8000 characters read.
  std::string joined;
  for (const ContentBlock& block : blocks_) {
    if (!block.isText()) continue;
    if (!joined.empty()) joined += '\n';
    joined += block.text;
  }
  language_ = joined.empty() ? std::nullopt
                             : languages_->recognizer().dominantLanguage(
                                   prefixOfGraphemes(joined, LanguageRouting::kRecognizedCharacters));
}

// The article as a whole has to differ from the target language first, and then each block is
// judged by itself, so a mixed article yields only the blocks that need it. An unknown language
// yields none.
std::vector<ContentBlock> ReaderScreenModel::candidates() const {
  const std::string target = settings_.localeIdentifier();
  if (!language_ || LanguageRouting::matches(std::string_view(*language_), target)) return {};
  std::vector<ContentBlock> found;
  for (const ContentBlock& block : blocks_) {
    if (languages_->needsTranslation(block, target)) found.push_back(block);
  }
  return found;
}

// Chooses what the page shows without touching `mode_`, so the reader's choice comes back as soon
// as a translation is possible, for example after a change of interface language.
ReadingMode ReaderScreenModel::pageMode() const {
  const std::string target = settings_.localeIdentifier();
  if (!language_ || LanguageRouting::matches(std::string_view(*language_), target)) return ReadingMode::original;
  // Without a translation into the interface language the other modes would show nothing but
  // "waiting for the translation" in place of the article.
  if (!translator_.canTranslate(*language_, target)) return ReadingMode::original;
  return mode_;
}

bool ReaderScreenModel::showsModePicker() const {
  return !LanguageRouting::matches(language_ ? std::optional<std::string_view>(*language_) : std::nullopt,
                                   settings_.localeIdentifier());
}

std::optional<Url> ReaderScreenModel::browserURL() const {
  // A feed may give its articles any scheme; only web addresses go to the browser.
  if (article_.url && article_.url->isHttp()) return article_.url;
  return std::nullopt;
}

ArticleWebView ReaderScreenModel::page(ColorScheme scheme) const {
  const std::string target = settings_.localeIdentifier();
  ArticleWebView value{.article = article_};
  value.htmlDigest = htmlDigest_;
  value.blocks = blocks_;
  // The lookup goes to the store at each call, so translations added later are found too. The
  // pointer leads into the store's map and is good only while that entry stays; null means no
  // translation yet.
  value.translations = [&store = store_](std::string_view key) -> const std::string* {
    auto found = store.translations().find(key);
    return found == store.translations().end() ? nullptr : &found->second;
  };
  value.mode = pageMode();
  value.showsTranslation = wantsTranslation_;
  const Feed* subscription = feed();
  value.sourceName = subscription ? subscription->title : L("订阅文章");
  // "und" is the standard language tag for an undetermined language; prepare() builds its cache
  // keys with the same fallback.
  value.sourceLanguage = language_.value_or("und");
  value.translatedTitle = store_.translatedTitle(article_, target);
  auto stored = store_.readingProgress().find(article_.id);
  if (stored != store_.readingProgress().end()) value.progress = stored->second;
  // The page may report once more after the screen is gone (its last position): everything the
  // report needs is captured here, the store outlives every reader.
  value.onProgress = [&store = store_, id = article_.id,
                      mode = std::string(reading_mode::rawValue(mode_))](const ReadingProgress& position) {
    // The report's own mode is dropped for the one chosen when the page value was made. It comes
    // from `mode_` and not pageMode(), so an article forced to the original does not overwrite the
    // reader's choice.
    store.rememberReading(id, ReadingProgress{position.anchor, position.offset, position.fraction, mode});
  };
  value.settings = PageSettings::from(settings_);
  value.colorScheme = scheme;
  value.languages = languages_;
  return value;
}

// Going through setMode() also stores the mode with the article, so changing the setting while
// reading replaces the article's own mode.
void ReaderScreenModel::applyReadingDisplay() { setMode(reader_display::readingMode(settings_.readingDisplay())); }

Task<> ReaderScreenModel::appear() {
  // The mode is settled before anyone hears of it: the setting's, unless the article has its own.
  ReadingMode mode = reader_display::readingMode(settings_.readingDisplay());
  auto stored = store_.readingProgress().find(article_.id);
  if (stored != store_.readingProgress().end() && stored->second.mode) {
    // A saved name that is no known mode leaves the setting's in force.
    if (auto saved = reading_mode::fromRaw(*stored->second.mode)) mode = *saved;
  }
  setMode(mode);
  co_await prepare();
}

// A running prepare() checks the token it took at its start, which is cancelled here; the fresh
// one lets later work begin uncancelled.
void ReaderScreenModel::disappear() {
  renewGeneration();
  translation_->disappear();
  cancel_.cancel();
  cancel_ = CancellationToken();
  store_.save();
}

// Relative addresses in the article need a base: its own address, else its feed's, else the
// placeholder. That constant must parse, as its result is used unchecked.
Url ReaderScreenModel::baseURL() const {
  if (article_.url) return *article_.url;
  if (const Feed* subscription = feed()) return subscription->url;
  return *Url::parse(kPlaceholderBaseURL);
}

void ReaderScreenModel::fail(const Error& error) {
  // A cancelled preparation shows nothing and leaves the spinner to the screen that is going.
  if (isCancellation(error)) return;
  loading_ = false;
  bodyProblem_ = error.message;
  changed();
}

// Gets the blocks, then settles in one go what the screen shows. Each early return after the wait
// leaves `loading_` as it is, except where fail() ends it with a message.
Task<> ReaderScreenModel::prepare() {
  auto guard = lifetime_.guard();
  const CancellationToken cancel = cancel_;
  const CachedContent* cached = store_.content(article_.id);
  // Blocks count only for the HTML they were made from: once the text changes, its digest differs
  // and the article is extracted again.
  if (cached && cached->version == htmlDigest_) {
    setBlocks(cached->blocks);
  } else {
    std::unique_ptr<BlockExtractor> extractor = makeExtractor_();
    auto extraction = extractor->extract(article_.html.str(), baseURL(), cancel);
    Result<std::vector<ContentBlock>, Error> result = co_await extraction;
    // The model may have been destroyed during the wait, so this check comes before any member is
    // touched.
    if (!guard.alive()) co_return;
    if (!result) {
      fail(result.error());
      co_return;
    }
    setBlocks(std::move(result).value());
    if (cancel.isCancelled()) co_return;
    // Deleted, or rewritten by a refresh, while the extraction ran: these blocks are nobody's.
    if (!store_.contains(article_)) co_return;
    // An empty result is stored as well, so the next opening reports the problem below without
    // running the extraction again.
    store_.storeContent(article_.id, CachedContent{htmlDigest_, blocks_});
    store_.save();
  }
  if (blocks_.empty()) {
    fail(ReaderError::emptyFeed().toError());
    co_return;
  }
  // Cleared before setRead(), whose store signal can refresh the screen at once.
  loading_ = false;
  if (settings_.markReadOnOpen()) store_.setRead(article_.id, true);
  const std::string source = language_.value_or("und");
  const std::string target = settings_.localeIdentifier();
  // One stored translation is enough: if the third of twelve candidates has one, the search stops
  // there with true. The field is written directly so that the single changed() below announces
  // everything together.
  wantsTranslation_ = false;
  for (const ContentBlock& block : candidates()) {
    if (store_.translations().contains(block.cacheKey(source, target))) {
      wantsTranslation_ = true;
      break;
    }
  }
  changed();
  // Comes after the notice, so the article is on screen before any translation starts.
  automaticallyTranslate();
}

void ReaderScreenModel::automaticallyTranslate() { translation_->automaticallyTranslate(); }

}  // namespace vennic
