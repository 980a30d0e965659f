#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>
#include <sigc++/connection.h>

#include "library_window/reader_column_model.h"
#include "reader/effective_color_scheme.h"
#include "reader/reader_screen.h"
#include "reader/reader_web_view.h"
#include "widgets/content_unavailable_view.h"

namespace vennic {

class AppSettings;
class LibraryStore;
class LibraryView;

// The library window's detail column: the opened article in a ReaderScreen, or a quiet empty
// state ("选一篇，慢慢读") under the empty column's bare header strip, which carries the end side's
// window buttons.
//
// Each reader identity (ReaderColumnModel) gets a screen of its own, so a new article or a
// changed html starts afresh; the column keeps one web view for all of them, since every new web
// view starts a web process of its own. Any click or drag of 8 pixels in the reader takes the
// focus look from the article list, without taking the click or the drag from the page.
class ReaderColumn {
 public:
  // Makes the screen's model for an article; tests and the translation hand in their own.
  using ModelFactory = std::function<std::unique_ptr<ReaderScreenModel>(const Article& article)>;
  // The least drag that counts as working in the reader.
  static constexpr double kDragDistance = 8;

  // Places itself in `view`'s detail column. `openLink` opens the page's links and the article's
  // address (by default the desktop's browser).
  ReaderColumn(LibraryView& view, LibraryStore& store, AppSettings& settings, ModelFactory makeModel = {},
               ReaderWebView::LinkOpener openLink = {});
  ~ReaderColumn();
  ReaderColumn(const ReaderColumn&) = delete;
  ReaderColumn& operator=(const ReaderColumn&) = delete;

  const ReaderColumnModel& model() const { return model_; }
  // The reader on screen, null while the empty state shows.
  ReaderScreen* screen() { return screen_.get(); }
  ContentUnavailableView& emptyState() { return empty_; }
  // The reader's own column (the screen's parent) and the one web view, for tests.
  Gtk::Box& readerHolder() { return holder_; }
  ReaderWebView* webView() { return webView_.get(); }

 private:
  void showIdentity();
  void dropScreen(std::unique_ptr<ReaderScreen> screen);
  void retranslate();

  LibraryView& view_;
  LibraryStore& store_;
  AppSettings& settings_;
  ModelFactory makeModel_;
  ReaderWebView::LinkOpener openLink_;
  ReaderColumnModel model_;
  EffectiveColorScheme colorScheme_;
  ContentUnavailableView empty_;
  Gtk::Box holder_{Gtk::Orientation::VERTICAL, 0};
  Glib::RefPtr<Gtk::GestureClick> tap_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  std::unique_ptr<ReaderWebView> webView_;
  std::unique_ptr<ReaderScreen> screen_;
  std::vector<sigc::connection> connections_;
};

}  // namespace vennic
