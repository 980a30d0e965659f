#include "reader/reader_web_view.h"

#include <memory>

#include "platform/uri_launcher.h"
#include "reader/web_script.h"

namespace vennic {
namespace {

// The menu entries a reader page keeps: WebKit's default menu also offers going back and
// forward, stopping and reloading, and on links and images opening new windows and downloads.
bool keepsMenuItem(WebKitContextMenuItem* item) {
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return true;
    default:
      return false;
  }
}

}  // namespace

ReaderWebView::ReaderWebView(LinkOpener openLink) : openLink_(std::move(openLink)) {
  if (!openLink_) openLink_ = [](const std::string& uri) { UriLauncher::open(uri); };

  contentManager_ = webkit_user_content_manager_new();
  g_signal_connect(contentManager_, "script-message-received::readerPosition", G_CALLBACK(onMessage), this);
  webkit_user_content_manager_register_script_message_handler(contentManager_, "readerPosition", nullptr);
  const std::string script(ArticleWebViewCoordinator::kPositionScript);
  WebKitUserScript* userScript = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(contentManager_, userScript);
  webkit_user_script_unref(userScript);

  WebKitSettings* settings = WebScript::newSettings();
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "user-content-manager",
                                       contentManager_, "network-session", webkit_network_session_get_default(),
                                       nullptr));
  g_object_unref(settings);
  g_object_ref_sink(view_);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
  const GdkRGBA paper = paperColor(ColorScheme::light);
  webkit_web_view_set_background_color(view_, &paper);
  widget_ = Glib::wrap(GTK_WIDGET(view_));
}

ReaderWebView::~ReaderWebView() {
  // Script answers still on their way hold their own closures; nothing reaches this object.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(contentManager_, this);
  g_object_unref(view_);
  g_object_unref(contentManager_);
}

GdkRGBA ReaderWebView::paperColor(ColorScheme scheme) {
  GdkRGBA color;
  gdk_rgba_parse(&color, scheme == ColorScheme::dark ? "#1c1d1b" : "#fbfaf7");
  return color;
}

void ReaderWebView::update(ArticleWebView value) {
  const GdkRGBA paper = paperColor(value.colorScheme);
  webkit_web_view_set_background_color(view_, &paper);
  coordinator_.update(std::move(value));
}

void ReaderWebView::loadHtml(const std::string& document) {
  webkit_web_view_load_html(view_, document.c_str(), nullptr);
}

bool ReaderWebView::isLoading() const { return webkit_web_view_is_loading(view_); }

void ReaderWebView::evaluate(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void ReaderWebView::evaluate(const std::string& script, std::function<void(std::optional<PositionValue>)> reply) {
  using Reply = std::function<void(std::optional<PositionValue>)>;
  // The answer comes even when the view is released right after the call; the reply is all it needs.
  webkit_web_view_evaluate_javascript(
      view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
        Result<ScriptValue, Error> value = WebScript::finish(WEBKIT_WEB_VIEW(source), result);
        (*reply)(value ? WebScript::positionValue(value->get()) : std::nullopt);
      },
      new Reply(std::move(reply)));
}

void ReaderWebView::openLink(const std::string& uri) { openLink_(uri); }

void ReaderWebView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<ReaderWebView*>(self)->coordinator_.loadFinished();
}

gboolean ReaderWebView::onLoadFailed(WebKitWebView*, WebKitLoadEvent, char* uri, GError*, gpointer self) {
  // Only the generated page loads at about:blank; any other failure is of a navigation the
  // policy already refused. Handled either way, so that WebKit never shows its own error page.
  if (uri && std::string_view(uri) == "about:blank") static_cast<ReaderWebView*>(self)->coordinator_.loadFailed();
  return TRUE;
}

gboolean ReaderWebView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  using Navigation = ArticleWebViewCoordinator::Navigation;
  Navigation kind = Navigation::other;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    kind = Navigation::newWindow;
  } else if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    kind = Navigation::linkClicked;
  }
  if (static_cast<ReaderWebView*>(self)->coordinator_.decidePolicy(kind, uri ? uri : "")) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

gboolean ReaderWebView::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) {
  return trimContextMenu(menu);
}

bool ReaderWebView::trimContextMenu(WebKitContextMenu* menu) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* it = items; it; it = it->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    if (!keepsMenuItem(item)) webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  // Nothing left to offer: no menu at all.
  return webkit_context_menu_get_n_items(menu) == 0;
}

void ReaderWebView::onMessage(WebKitUserContentManager*, JSCValue* value, gpointer self) {
  // The signal names no frame. None is needed: the position script goes into the top frame only,
  // and with the page's policy and markup off no other script runs that could post.
  static_cast<ReaderWebView*>(self)->coordinator_.positionMessage(WebScript::positionValue(value));
}

}  // namespace vennic
