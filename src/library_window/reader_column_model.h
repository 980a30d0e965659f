#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "library/article.h"
#include "platform/shared_text.h"

namespace vennic {

class LibraryStore;

// The reader column's decisions, without a display: which copy of the opened article the reader
// gets, when the reader starts afresh, and whether a reader is on screen.
//
// The shown article is the store's current copy of the opened one; without one (nothing opened,
// or the article left the library) the column shows its empty state. The reader identity is the
// shown article's id followed by the digest of its html, worked out when the store's articles or
// the opened article change, never per redraw: a new identity means a new reader screen, while a
// change of flags or title keeps the screen, which reads them from the store.
//
// When one screen replaces another, the old one's "hidden" and the new one's "shown" arrive in
// either order. `readerVisible` therefore follows whether the column's current screen is on
// screen, never the report alone: a replacement keeps it true throughout, and only the current
// screen's own reports (or the last screen leaving after the empty state came) change it.
class ReaderColumnModel {
 public:
  explicit ReaderColumnModel(LibraryStore& store);
  ~ReaderColumnModel();
  ReaderColumnModel(const ReaderColumnModel&) = delete;
  ReaderColumnModel& operator=(const ReaderColumnModel&) = delete;

  // The window's opened article (its own copy; only the id counts).
  void setOpenedArticle(const std::optional<Article>& opened);

  // The store's copy of the opened article, null for the empty state. Valid until the store's
  // articles change.
  const Article* shownArticle() const;
  const std::optional<std::string>& identity() const { return identity_; }
  // After the identity changed (another article, a changed html, or the empty state).
  sigc::signal<void()>& signalIdentityChanged() { return identityChanged_; }

  // Screens, each with a serial of its own: the column makes one for the current identity and
  // tells when each comes on screen and leaves it.
  std::uint64_t screenMade();
  void screenShown(std::uint64_t screen);
  void screenHidden(std::uint64_t screen);
  // The current screen is gone (the empty state shows); its own "hidden" still ends the visibility.
  void screenDropped();

  bool readerVisible() const { return readerVisible_; }
  // After readerVisible changed, with its new value.
  sigc::signal<void(bool)>& signalReaderVisible() { return readerVisibleChanged_; }

  // The identity of an article: its id followed by the digest of its html.
  static std::string identityOf(const Article& article);

 private:
  void update();
  void updateVisible();

  LibraryStore& store_;
  std::optional<std::string> openedID_;
  std::optional<std::size_t> shownIndex_;
  std::optional<std::string> identity_;
  // The html whose digest the identity holds, so that an unchanged text is not digested again.
  SharedText digestedHtml_;
  std::string digest_;

  std::uint64_t nextScreen_ = 1;
  std::optional<std::uint64_t> current_;
  bool currentShownOnce_ = false;
  std::set<std::uint64_t> onScreen_;
  bool readerVisible_ = false;

  sigc::signal<void()> identityChanged_;
  sigc::signal<void(bool)> readerVisibleChanged_;
  sigc::connection articles_;
};

}  // namespace vennic
