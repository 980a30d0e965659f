#include "library_window/reader_column.h"

#include <cmath>

#include "library/app_settings.h"
#include "library/library_store.h"
#include "library/localization.h"
#include "library_window/library_view.h"

namespace vennic {

using Field = LibraryWindowState::Field;

ReaderColumn::ReaderColumn(LibraryView& view, LibraryStore& store, AppSettings& settings, ModelFactory makeModel,
                           ReaderWebView::LinkOpener openLink)
    : view_(view),
      store_(store),
      settings_(settings),
      makeModel_(std::move(makeModel)),
      openLink_(std::move(openLink)),
      model_(store) {
  if (!makeModel_) {
    makeModel_ = [&store, &settings](const Article& article) {
      return std::make_unique<ReaderScreenModel>(article, store, settings);
    };
  }
  empty_.set_vexpand(true);
  empty_.set_hexpand(true);
  view_.detailSlot().append(empty_);

  holder_.add_css_class("reader-column");
  holder_.set_hexpand(true);
  holder_.set_vexpand(true);
  // Both watch from the capture phase and never claim: the page keeps its links, its selection
  // and its scrolling.
  tap_ = Gtk::GestureClick::create();
  tap_->set_button(0);
  tap_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  tap_->signal_end().connect([this](Gdk::EventSequence*) { view_.state().setListHasFocus(false); });
  holder_.add_controller(tap_);
  drag_ = Gtk::GestureDrag::create();
  drag_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  drag_->signal_drag_update().connect([this](double dx, double dy) {
    if (std::hypot(dx, dy) >= kDragDistance) view_.state().setListHasFocus(false);
  });
  holder_.add_controller(drag_);

  LibraryWindowState& state = view_.state();
  connections_.push_back(state.signalChanged(Field::openedArticle).connect([this] {
    model_.setOpenedArticle(view_.state().openedArticle());
  }));
  connections_.push_back(state.signalChanged(Field::fullWindowReading).connect([this] {
    if (screen_) screen_->setFullWindowReading(view_.state().fullWindowReading());
  }));
  connections_.push_back(model_.signalIdentityChanged().connect(sigc::mem_fun(*this, &ReaderColumn::showIdentity)));
  connections_.push_back(
      model_.signalReaderVisible().connect([this](bool visible) { view_.state().setReaderVisible(visible); }));
  connections_.push_back(settings_.signalChanged.connect([this](AppSettings::Setting setting) {
    if (setting == AppSettings::Setting::interfaceLanguage) retranslate();
  }));
  retranslate();
  model_.setOpenedArticle(state.openedArticle());
}

ReaderColumn::~ReaderColumn() {
  for (sigc::connection& connection : connections_) connection.disconnect();
  if (screen_) {
    // The window closes with the reader open: its page hands over where it stood.
    webView_->flush();
    model_.screenDropped();
    view_.resetDetailColumn();
    dropScreen(std::move(screen_));
  }
  if (empty_.get_parent()) view_.detailSlot().remove(empty_);
  webView_.reset();
}

void ReaderColumn::retranslate() {
  empty_.set("book", L("选一篇，慢慢读"), L("英文保留原文，中文译文逐段呈现。"), settings_.localeIdentifier());
}

void ReaderColumn::showIdentity() {
  if (!model_.identity()) {
    if (!screen_) return;
    // The empty state shows at once; the screen leaving says that no reader is on screen.
    model_.screenDropped();
    webView_->flush();
    view_.resetDetailColumn();
    dropScreen(std::move(screen_));
    return;
  }
  const Article article = *model_.shownArticle();
  // The new screen is the column's before the old one leaves, so that its leaving does not count.
  const std::uint64_t serial = model_.screenMade();
  std::unique_ptr<ReaderScreen> old = std::move(screen_);
  if (old) {
    // The old page's last position goes to the old article; nothing of it reaches the new one.
    old->releaseWebView();
    webView_->startAfresh();
  } else if (!webView_) {
    webView_ = std::make_unique<ReaderWebView>(openLink_);
  }
  screen_ = std::make_unique<ReaderScreen>(makeModel_(article), *webView_, colorScheme_, openLink_);
  screen_->setFullWindowReading(view_.state().fullWindowReading());
  // These go with the screen.
  screen_->signal_map().connect([this, serial] { model_.screenShown(serial); });
  screen_->signal_unmap().connect([this, serial] { model_.screenHidden(serial); });
  screen_->signalFullWindowReadingRequested().connect(
      [this](bool fullWindow) { view_.state().setFullWindowReading(fullWindow); });
  holder_.append(*screen_);
  // The window's buttons move to the new header while the old one is still there to give them up.
  view_.setDetailColumn(holder_, screen_->header());
  if (old) dropScreen(std::move(old));
}

void ReaderColumn::dropScreen(std::unique_ptr<ReaderScreen> screen) {
  // Out of its parent first: it leaves the screen (and says so) while it is still whole.
  if (screen->get_parent() == &holder_) holder_.remove(*screen);
  screen.reset();
}

}  // namespace vennic
