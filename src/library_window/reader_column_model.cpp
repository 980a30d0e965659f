#include "library_window/reader_column_model.h"

#include "library/digest.h"
#include "library/library_store.h"

namespace vennic {

ReaderColumnModel::ReaderColumnModel(LibraryStore& store) : store_(store) {
  articles_ = store_.signalChanged(LibraryStore::Field::articles).connect(sigc::mem_fun(*this, &ReaderColumnModel::update));
}

ReaderColumnModel::~ReaderColumnModel() { articles_.disconnect(); }

std::string ReaderColumnModel::identityOf(const Article& article) { return article.id + digest(article.html); }

void ReaderColumnModel::setOpenedArticle(const std::optional<Article>& opened) {
  std::optional<std::string> id = opened ? std::optional<std::string>(opened->id) : std::nullopt;
  if (id == openedID_) return;
  openedID_ = std::move(id);
  update();
}

const Article* ReaderColumnModel::shownArticle() const {
  if (!shownIndex_) return nullptr;
  return &store_.articles()[*shownIndex_];
}

void ReaderColumnModel::update() {
  shownIndex_.reset();
  if (openedID_) {
    const std::vector<Article>& articles = store_.articles();
    for (std::size_t i = 0; i < articles.size(); ++i) {
      if (articles[i].id == *openedID_) {
        shownIndex_ = i;
        break;
      }
    }
  }
  std::optional<std::string> identity;
  if (const Article* shown = shownArticle()) {
    // A refresh or an import hands over new copies; an html that is still the same text (shared
    // or equal) keeps its digest.
    if (digest_.empty() || !(digestedHtml_ == shown->html)) {
      digestedHtml_ = shown->html;
      digest_ = digest(shown->html);
    }
    identity = shown->id + digest_;
  }
  if (identity == identity_) return;
  identity_ = std::move(identity);
  identityChanged_.emit();
}

std::uint64_t ReaderColumnModel::screenMade() {
  current_ = nextScreen_++;
  currentShownOnce_ = false;
  return *current_;
}

void ReaderColumnModel::screenDropped() { current_.reset(); }

void ReaderColumnModel::screenShown(std::uint64_t screen) {
  onScreen_.insert(screen);
  if (screen == current_) currentShownOnce_ = true;
  updateVisible();
}

void ReaderColumnModel::screenHidden(std::uint64_t screen) {
  onScreen_.erase(screen);
  updateVisible();
}

void ReaderColumnModel::updateVisible() {
  bool visible = false;
  if (!current_) {
    // Showing the empty state changes nothing by itself: the screen that leaves does.
    visible = readerVisible_ && !onScreen_.empty();
  } else if (onScreen_.contains(*current_)) {
    visible = true;
  } else {
    // A new screen that has not come on screen yet: the old one leaving first does not count,
    // its own report decides.
    visible = readerVisible_ && !currentShownOnce_;
  }
  if (visible == readerVisible_) return;
  readerVisible_ = visible;
  readerVisibleChanged_.emit(visible);
}

}  // namespace vennic
