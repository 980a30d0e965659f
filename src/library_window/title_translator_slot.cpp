/*
 * Feeds the title queue from the window state. Signals about the list or the articles make a new
 * snapshot, while the others pass the last one on with the current pause state.
 */
#include "library_window/title_translator_slot.h"

namespace vennic {

using Field = LibraryWindowState::Field;

TitleTranslatorSlot::TitleTranslatorSlot(LibraryWindowState& state, Gtk::Box& slot, TranslationService* translator)
    : state_(state), slot_(slot), queue_(state.store(), state.settings(), translator) {
  // The queue has its articles before the strip is made and put on screen.
  handOn(true);
  // The state rebuilds `visible` on a change of the store's articles before these run: every
  // position names the current article.
  connections_.push_back(state_.signalChanged(Field::visible).connect([this] { handOn(true); }));
  connections_.push_back(
      state_.store().signalChanged(LibraryStore::Field::articles).connect([this] { handOn(true); }));
  connections_.push_back(state_.signalChanged(Field::listContent).connect([this] { handOn(false); }));
  connections_.push_back(state_.signalChanged(Field::paused).connect([this] { handOn(false); }));
  strip_ = std::make_unique<TitleTranslationStrip>(queue_);
  slot_.append(*strip_);
}

TitleTranslatorSlot::~TitleTranslatorSlot() {
  for (sigc::connection& connection : connections_) connection.disconnect();
  // The slot lets go of the strip while it still exists; strip_ is then destroyed before queue_,
  // which it refers to.
  slot_.remove(*strip_);
}

void TitleTranslatorSlot::handOn(bool listChanged) {
  if (listChanged || !listing_) {
    // A new vector each time, so a listing handed over earlier is never altered.
    auto articles = std::make_shared<std::vector<Article>>();
    articles->reserve(state_.visibleCount());
    for (std::size_t row = 0; row < state_.visibleCount(); ++row) articles->push_back(state_.visibleArticle(row));
    listing_ = std::move(articles);
  }
  queue_.update(listing_, state_.paused());
}

}  // namespace vennic
