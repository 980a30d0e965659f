#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include "library_window/add_subscription_sheet.h"
#include "library_window/article_list_column.h"
#include "library_window/library_alerts.h"
#include "library_window/library_window_state.h"
#include "library_window/sidebar_view.h"
#include "library_window/title_translator_slot.h"
#include "platform/async.h"
#include "widgets/alert_presenter.h"
#include "widgets/mac_action_bar.h"
#include "widgets/reader_column_header.h"
#include "widgets/reader_columns.h"
#include "widgets/window_button_headers.h"

namespace vennic {

class AppSettings;
class Defaults;
class LibraryStore;
class ReaderColumn;

// The library window: the main window's content after the splash, starting on the selection named
// by `source` (a reading collection's raw value such as "unread", or a subscription's id). It holds
// the window state and shows it: the sidebar, the article list and the detail column side by side
// in ReaderColumns (the detail column alone while reading fills the window), the add sheet while
// state().showingAdd() holds, and one alert at a time (messages, the deletion and the removal
// confirmations). Every action ends in a store operation.
//
// On its first appearance it refreshes every subscription when the library holds no article or
// refresh-at-launch is on, unless the library file could not be read.
//
// The reader column (ReaderColumn, made with the window) and the title strip plug into:
// - state().openedArticle() and state().signalChanged(Field::openedArticle): the article to show
//   (read the store's current copy by its id);
// - state().setReaderVisible(), setFullWindowReading() (detail-only mode follows), setListHasFocus()
//   (a click or drag in the reader takes the focus look from the list);
// - setDetailColumn(): the reader's column with its own header in place of the empty detail slot;
// The title translator sits in articleList().titleStripSlot() under the list.
class LibraryView : public Gtk::Box {
 public:
  // `translator` translates the listed titles; the program's by default.
  LibraryView(std::optional<std::string> source, LibraryStore& store, AppSettings& settings, Defaults& defaults,
              TranslationService* translator = nullptr);
  ~LibraryView() override;

  static bool shouldRefreshAtLaunch(std::size_t articleCount, bool refreshOnLaunch, bool hasPersistenceError);

  LibraryWindowState& state() { return state_; }
  SidebarView& sidebar() { return sidebar_; }
  ArticleListColumn& articleList() { return articles_; }
  TitleTranslatorSlot& titleTranslator() { return *titleTranslator_; }
  ReaderColumns& columns() { return *columns_; }
  // The empty detail column: a header strip (it carries the end side's window buttons) over an empty
  // slot.
  MacActionBar& detailHeader() { return detailBar_; }
  Gtk::Box& detailSlot() { return detailSlot_; }
  // Puts `column` in the detail place, `header` being its header bar (for the window buttons);
  // resetDetailColumn() brings the empty one back. The column stays the caller's.
  void setDetailColumn(Gtk::Widget& column, MacActionBar& header);
  void resetDetailColumn();

  // The reader in the detail column, made with the window.
  ReaderColumn& readerColumn() { return *readerColumn_; }

  LibraryAlerts& alerts() { return alerts_; }
  AlertPresenter& alertPresenter() { return presenter_; }
  // The add sheet while it is shown, else null.
  AddSubscriptionSheet* addSheet() { return addSheet_.get(); }

 private:
  void onFirstMap();
  void showAlerts();
  void showAddSheet();
  void retranslate();
  void updateFullWindow();

  LibraryStore& store_;
  AppSettings& settings_;
  LibraryWindowState state_;
  LibraryAlerts alerts_;
  SidebarView sidebar_;
  ArticleListColumn articles_;
  std::unique_ptr<TitleTranslatorSlot> titleTranslator_;
  MacActionBar detailBar_{10};
  Gtk::Box detailSlot_{Gtk::Orientation::VERTICAL, 0};
  ReaderColumnHeader detail_{detailBar_, detailSlot_};
  std::unique_ptr<ReaderColumns> columns_;
  std::unique_ptr<WindowButtonHeaders> windowButtons_;
  Gtk::Widget* detailColumn_ = &detail_;
  AlertPresenter presenter_{*this};
  std::unique_ptr<ReaderColumn> readerColumn_;
  std::optional<LibraryAlerts::Kind> shownAlert_;
  // Made for each presentation and gone with it, or with this view (and so with the main window).
  std::unique_ptr<AddSubscriptionSheet> addSheet_;
  bool appeared_ = false;
  std::vector<sigc::connection> connections_;
  Lifetime lifetime_;
};

}  // namespace vennic
