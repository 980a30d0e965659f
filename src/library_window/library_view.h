#pragma once

#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include "platform/async.h"

namespace vennic {

class AppSettings;
class LibraryStore;

// The library window: the main window's content after the splash, starting on the selection named
// by `source` (a reading collection's raw value such as "unread", or a subscription's id).
//
// For now a plain stand-in that lists the selection's articles; the sidebar, the article list and
// the reader take its place later. It already keeps the launch rule: on its first appearance it
// refreshes every subscription when the library holds no article or refresh-at-launch is on,
// unless the library file could not be read.
class LibraryView : public Gtk::Box {
 public:
  LibraryView(std::string source, LibraryStore& store, AppSettings& settings);
  ~LibraryView() override;

  const std::string& source() const { return source_; }

  static bool shouldRefreshAtLaunch(std::size_t articleCount, bool refreshOnLaunch,
                                    bool hasPersistenceError);

  // Rows currently listed, for tests.
  int listedCount() const { return listed_; }

 private:
  void rebuild();
  void onFirstMap();

  std::string source_;
  LibraryStore& store_;
  AppSettings& settings_;
  Gtk::Label title_;
  Gtk::Label summary_;
  Gtk::ScrolledWindow scroller_;
  Gtk::ListBox list_;
  int listed_ = 0;
  bool appeared_ = false;
  sigc::connection articlesConnection_;
  sigc::connection languageConnection_;
  sigc::connection mapConnection_;
  Lifetime lifetime_;
};

}  // namespace vennic
