#include "library_window/library_view.h"

#include <gtkmm/window.h>

#include "library/app_settings.h"
#include "library/library_store.h"
#include "library_window/reader_column.h"
#include "widgets/widget_style.h"

namespace vennic {

using Field = LibraryWindowState::Field;

bool LibraryView::shouldRefreshAtLaunch(std::size_t articleCount, bool refreshOnLaunch, bool hasPersistenceError) {
  if (hasPersistenceError) return false;  // nothing may be written over the unreadable file
  return articleCount == 0 || refreshOnLaunch;
}

LibraryView::LibraryView(std::optional<std::string> source, LibraryStore& store, AppSettings& settings,
                         Defaults& defaults, TranslationService* translator)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      store_(store),
      settings_(settings),
      state_(store, settings, std::move(source)),
      alerts_(store, state_),
      sidebar_(state_),
      articles_(state_) {
  WidgetStyle::install(get_display());
  WidgetStyle::installSheet(get_display(), "library_window.css");
  set_hexpand(true);
  set_vexpand(true);
  add_css_class("library-view");
  detail_.add_css_class("detail-column");
  titleTranslator_ = std::make_unique<TitleTranslatorSlot>(state_, articles_.titleStripSlot(), translator);

  columns_ = std::make_unique<ReaderColumns>(sidebar_, articles_, detail_, defaults);
  columns_->add_css_class("background");
  columns_->set_hexpand(true);
  columns_->set_vexpand(true);
  append(*columns_);
  windowButtons_ = std::make_unique<WindowButtonHeaders>(
      std::vector<MacActionBar*>{&sidebar_.bar(), &articles_.header().bar(), &detailBar_});

  connections_.push_back(state_.signalChanged(Field::fullWindowReading).connect([this] { updateFullWindow(); }));
  connections_.push_back(alerts_.signalChanged().connect([this] { showAlerts(); }));
  connections_.push_back(state_.signalChanged(Field::showingAdd).connect([this] { showAddSheet(); }));
  connections_.push_back(settings_.signalChanged.connect([this](AppSettings::Setting setting) {
    if (setting == AppSettings::Setting::interfaceLanguage) retranslate();
  }));
  connections_.push_back(signal_map().connect(sigc::mem_fun(*this, &LibraryView::onFirstMap)));
  updateFullWindow();
  readerColumn_ = std::make_unique<ReaderColumn>(*this, store_, settings_);
}

LibraryView::~LibraryView() {
  for (auto& connection : connections_) connection.disconnect();
  // A run still in progress stops reporting to the sheet; the store finishes its add by itself.
  addSheet_.reset();
  presenter_.withdraw();
  // The reader first: it gives the detail place back while the columns are still there.
  readerColumn_.reset();
  windowButtons_.reset();
  columns_.reset();
  titleTranslator_.reset();
}

void LibraryView::onFirstMap() {
  if (appeared_) return;
  appeared_ = true;
  // The window opens with the list in the focus, as the selected rows' colour assumes.
  articles_.list().grab_focus();
  showAlerts();
  showAddSheet();
  if (shouldRefreshAtLaunch(store_.articles().size(), settings_.refreshOnLaunch(),
                            store_.persistenceError().has_value())) {
    // The store outlives every window; the refresh needs nothing of this view.
    spawn(store_.refreshAll());
  }
}

void LibraryView::setDetailColumn(Gtk::Widget& column, MacActionBar& header) {
  detailColumn_ = &column;
  columns_->setColumns(sidebar_, articles_, column);
  windowButtons_->setHeader(2, &header);
}

void LibraryView::resetDetailColumn() { setDetailColumn(detail_, detailBar_); }

void LibraryView::updateFullWindow() {
  const bool full = state_.fullWindowReading();
  columns_->setDetailOnly(full);
  windowButtons_->setShown({!full, !full, true});
}

void LibraryView::showAlerts() {
  // Dialogs need the window; whatever is due before the window shows waits for it.
  if (!appeared_) return;
  const auto& queue = alerts_.queue();
  if (queue.empty()) {
    if (presenter_.showing()) presenter_.withdraw();
    shownAlert_.reset();
    return;
  }
  const LibraryAlerts::Kind front = queue.front();
  if (shownAlert_ == front && presenter_.showing()) {
    presenter_.update(alerts_.content(front));
    return;
  }
  // The alert on screen is no longer due (its reason ended elsewhere): it goes without an answer.
  shownAlert_ = front;
  presenter_.show(alerts_.content(front), [this, front](const std::string& response) {
    shownAlert_.reset();
    alerts_.respond(front, response);
    // Answering may leave the queue as it was (a message that stays): show what is due now.
    showAlerts();
  });
}

void LibraryView::showAddSheet() {
  if (!state_.showingAdd()) {
    addSheet_.reset();
    return;
  }
  // The sheet stands over the window, so it waits for the window as the alerts do.
  auto* window = appeared_ ? dynamic_cast<Gtk::Window*>(get_root()) : nullptr;
  if (addSheet_ || !window) return;
  addSheet_ = std::make_unique<AddSubscriptionSheet>(*window, store_, settings_,
                                                     [this] { state_.setShowingAdd(false); });
  addSheet_->open();
}

void LibraryView::retranslate() {
  sidebar_.retranslate();
  articles_.retranslate();
  // A shown alert comes again in the new language.
  if (presenter_.showing()) presenter_.withdraw();
  shownAlert_.reset();
  showAlerts();
}

}  // namespace vennic
