#pragma once

#include <memory>
#include <optional>
#include <unordered_set>

#include <gtkmm/box.h>
#include <gtkmm/listview.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/spinner.h>
#include <sigc++/connection.h>

#include "library_window/article_action_menu.h"
#include "library_window/article_list_model.h"
#include "library_window/article_row.h"
#include "library_window/batch_bar.h"
#include "library_window/date_text.h"
#include "library_window/list_header.h"
#include "widgets/content_unavailable_view.h"
#include "widgets/mac_list_focus_observer.h"
#include "widgets/mac_pull_to_refresh.h"
#include "widgets/reader_column_header.h"

namespace vennic {

class LibraryWindowState;

// The middle column: the list header, the article list over `visible` with its selection, select
// mode, context menu and edge actions, the refresh capsule and the empty state over the list, and
// under it the batch bar above the slot of the title strip.
//
// The list never holds articles: its model has one item per position of `visible`, and each row
// reads its article through the state when it is bound. A new list of ids is one items-changed and a
// scroll to the top; a changed flag, selection, focus or cached title redraws the bound rows in
// place, so nothing is rebound and the selection stays.
class ArticleListColumn : public ReaderColumnHeader, public ArticleRowHost {
 public:
  explicit ArticleListColumn(LibraryWindowState& state);
  ~ArticleListColumn() override;

  ListHeader& header() { return header_; }
  BatchBar& batchBar() { return batchBar_; }
  // The empty place under the list where the title strip goes.
  Gtk::Box& titleStripSlot() { return titleStripSlot_; }
  Gtk::ListView& list() { return list_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  Glib::RefPtr<Gtk::MultiSelection> selection() const { return selection_; }
  ContentUnavailableView& emptyState() { return empty_; }
  Gtk::Widget& refreshCapsule() { return capsule_; }
  Gtk::PopoverMenu& contextMenu() { return contextMenu_; }
  // The rows bound now (tests, benchmarks).
  const std::unordered_set<ArticleRow*>& boundRows() const { return bound_; }

  // Looks every text up again and formats dates for the new interface language.
  void retranslate();

  // ArticleRowHost
  ArticleRowValues rowValues(std::size_t position) const override;
  const Article* rowArticle(std::size_t position) const override;
  bool selecting() const override;
  void rowSelectModeClick(std::size_t position, bool shift) override;
  void rowContextMenu(std::size_t position, Gtk::Widget& row, double x, double y) override;
  void rowAction(std::size_t position, const ArticleActionEntry& entry) override;
  void rowBound(ArticleRow& row) override;
  void rowUnbound(ArticleRow& row) override;

 private:
  void onVisibleChanged();
  void onSelectionChanged();
  void applySelection();
  void refreshRows();
  void updateControls();
  void updateEmptyState();
  void updateRefreshing();
  void closeStaleContextMenu();

  LibraryWindowState& state_;
  ListHeader header_;
  Gtk::Box body_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Overlay overlay_;
  Gtk::ScrolledWindow scroller_;
  Glib::RefPtr<ArticleListModel> model_;
  Glib::RefPtr<Gtk::MultiSelection> selection_;
  Glib::RefPtr<Gtk::SignalListItemFactory> factory_;
  Gtk::ListView list_;
  Gtk::Box capsule_{Gtk::Orientation::HORIZONTAL, 0};
  Gtk::Spinner spinner_;
  ContentUnavailableView empty_;
  Gtk::Box bottom_{Gtk::Orientation::VERTICAL, 0};
  BatchBar batchBar_;
  Gtk::Box titleStripSlot_{Gtk::Orientation::VERTICAL, 0};
  Gtk::PopoverMenu contextMenu_;
  ArticleActionMenu contextActions_;
  // What the open context menu acts on: one article as it was, or the selected ids.
  std::optional<Article> menuArticle_;
  bool menuIsBatch_ = false;

  std::unordered_set<ArticleRow*> bound_;
  mutable DateText dates_;
  std::string localeIdentifier_;
  bool applyingSelection_ = false;
  std::vector<sigc::connection> connections_;
  // After the list they watch, so they go first.
  MacListFocusObserver focus_{list_};
  MacPullToRefresh pull_{scroller_};
};

}  // namespace vennic
