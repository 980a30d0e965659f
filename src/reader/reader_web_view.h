#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>

#include <gtkmm/widget.h>

#include "reader/article_web_view.h"
#include "reader/article_web_view_coordinator.h"
#include "reader/page_host.h"

namespace vennic {

// The web view that shows the reader page, with its coordinator. One lives as long as the
// reader column and serves every article opened in it: a new web view starts a web process of
// its own (a third to half a second), so moving to another article calls startAfresh() instead.
//
// The view runs no script of the page's own (markup off, and the page's policy allows none), takes
// position reports only from the injected script under the one name "readerPosition", never
// navigates anywhere but to the generated page, opens links through the opener, shows a context
// menu of copying entries only, and uses the default network session, whose caches the settings
// window clears.
class ReaderWebView final : private PageHost {
 public:
  using LinkOpener = std::function<void(const std::string& uri)>;

  // `openLink` opens an http or https address from the page; by default in the desktop's browser.
  explicit ReaderWebView(LinkOpener openLink = {});
  ~ReaderWebView() override;
  ReaderWebView(const ReaderWebView&) = delete;
  ReaderWebView& operator=(const ReaderWebView&) = delete;

  // The widget to place in a container; it may move between parents. A parent still holding it
  // when this object goes keeps a blank view that reports nothing.
  Gtk::Widget& widget() { return *widget_; }
  WebKitWebView* webView() const { return view_; }
  ArticleWebViewCoordinator& coordinator() { return coordinator_; }

  // Shows the value: loads, reloads or fills in as the coordinator decides, and paints the view's
  // own background in the page's paper colour, so that a reload never flashes white in the dark.
  void update(ArticleWebView value);
  // The reader is going away: the page's last position goes to the last value's onProgress.
  void flush() { coordinator_.flush(); }
  // Another article takes the view: flush(), then start afresh (see the coordinator).
  void startAfresh() { coordinator_.startAfresh(); }

  // The view's background while a page has not painted, per appearance.
  static GdkRGBA paperColor(ColorScheme scheme);
  // Leaves only the copying entries in a context menu; true when none is left.
  static bool trimContextMenu(WebKitContextMenu* menu);

 private:
  // PageHost
  void loadHtml(const std::string& document) override;
  bool isLoading() const override;
  void evaluate(const std::string& script) override;
  void evaluate(const std::string& script, std::function<void(std::optional<PositionValue>)> reply) override;
  void openLink(const std::string& uri) override;

  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent event, char* uri, GError* error, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static gboolean onContextMenu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer self);
  static void onMessage(WebKitUserContentManager* manager, JSCValue* value, gpointer self);

  LinkOpener openLink_;
  WebKitUserContentManager* contentManager_ = nullptr;
  WebKitWebView* view_ = nullptr;
  Gtk::Widget* widget_ = nullptr;
  ArticleWebViewCoordinator coordinator_{*this};
};

}  // namespace vennic
