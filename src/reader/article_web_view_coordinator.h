#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "library/reading_progress.h"
#include "platform/async.h"
#include "reader/article_web_view.h"
#include "reader/page_host.h"
#include "reader/position_value.h"

namespace vennic {

// Keeps one web view showing the latest ArticleWebView value: loads a page when the page key
// changes, fills translations into a loaded page otherwise, restores the reading position after
// every load and hands every position the page reports to the value's `onProgress`. Decides the
// page's navigations too. Everything here runs on the main thread; the page key (and the epoch,
// across restarts) voids script results that arrive for a page no longer wanted.
class ArticleWebViewCoordinator {
 public:
  // The script injected at the end of every page (top frame only): reports the position 120 ms
  // after scrolling stops and defines the two functions the host calls.
  static const std::string_view kPositionScript;
  // The script texts the host evaluates.
  static constexpr std::string_view kReadPosition = "window.__readerPosition ? window.__readerPosition() : null";

  explicit ArticleWebViewCoordinator(PageHost& host) : host_(host) {}
  ArticleWebViewCoordinator(const ArticleWebViewCoordinator&) = delete;
  ArticleWebViewCoordinator& operator=(const ArticleWebViewCoordinator&) = delete;

  // A new value from the owner: a new page key loads (after reading the old page's position when
  // one was loaded); the same key fills translations into the loaded page, or waits for the load.
  void update(ArticleWebView value);

  // The page is going away: reads its position once more and hands it to the latest value's
  // `onProgress`, whatever happens to the view and the coordinator meanwhile.
  void flush();

  // The view moves on to another article: flush(), then start again exactly as a new coordinator
  // (no key, nothing loaded, no value, nothing to restore). Nothing the old page reports or
  // answers after this reaches a later value.
  void startAfresh();

  // The host's events.
  void loadFinished();  // the load's end (FINISHED)
  void loadFailed();    // the current load failed; its FINISHED is not a loaded page
  void positionMessage(const std::optional<PositionValue>& body);

  // Fills the value's cached translations (and the title's) into the loaded page.
  void patch(const ArticleWebView& value);

  // A position object as the page reports it: a number fraction clamped to 0…1 (NaN gives 0),
  // a string anchor, a number offset (0 when missing). None when there is no object, no number
  // fraction, or an offset that is not finite (no stored position may hold one).
  static std::optional<ReadingProgress> location(const std::optional<PositionValue>& value);

  // How a navigation of the page reached the host.
  enum class Navigation {
    linkClicked,  // a link in the page was activated
    newWindow,    // the page asked for a new window (a target="_blank" link arrives so)
    other,        // any other navigation: a reload, a form, a redirect, the page's own load
  };
  struct Decision {
    bool allow = false;                       // let the view go there
    std::optional<std::string> openInBrowser;  // open this address in the browser instead
    bool operator==(const Decision&) const = default;
  };
  // Links and new windows never navigate the view; http and https ones open in the browser.
  // Anything else is allowed only for the scheme "about", exactly (the generated page itself).
  static Decision decide(Navigation navigation, std::string_view uri);
  // Applies decide() and opens the browser through the host. Returns whether to allow.
  bool decidePolicy(Navigation navigation, std::string_view uri);

  // For tests and the host.
  const std::string& key() const { return key_; }
  bool loaded() const { return loaded_; }
  const std::optional<ArticleWebView>& pending() const { return pending_; }
  const std::optional<ReadingProgress>& restoring() const { return restoring_; }

 private:
  void load(const ArticleWebView& value);
  void restore();

  PageHost& host_;
  std::string key_;
  bool loaded_ = false;
  std::optional<ArticleWebView> pending_;
  std::optional<ReadingProgress> restoring_;
  // Whether a load of ours is under way, and whether it failed: a FINISHED for a page loaded
  // before a restart, or for a failed load, does not make a page loaded.
  bool awaitingFinish_ = false;
  bool failed_ = false;
  // Whether a page of this article has finished loading since the last restart: until then the
  // view still shows the previous article's page, whose position belongs to nobody here.
  bool shownOurs_ = false;
  // Counts restarts, so that a position read of an earlier article never acts on a later one
  // that happens to have the same page key.
  std::uint64_t epoch_ = 0;
  Lifetime lifetime_;  // last, so that it dies first
};

}  // namespace vennic
