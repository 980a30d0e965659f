#pragma once

#include <webkit/webkit.h>

#include <coroutine>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reader/block_extractor.h"

namespace vennic {

// Extracts blocks by running the extraction script (the resource "Extract.js") over the article
// in a blank page of a hidden web view: never placed in a window, with markup off, on an
// ephemeral network session that every extractor shares (nothing the article's page keeps ever
// reaches the reader's own session, and no second network process starts). The script parses
// the HTML with DOMParser only and builds every block from an allow-list.
//
// Errors: GIO's cancellation error (cancelled before the blank page, right after it, or after the
// script: a running script cannot be stopped); the blank page's load error; "Vennic" 2 when the
// script resource is missing; "Vennic" 3 when the view's web process ends before the blank page
// is loaded; the engine's error when the script throws or does not compile; ReaderError
// invalidFeed when it returns anything but a string; "JsonError" when that string is not a JSON
// array of blocks. Main thread only.
class ContentExtractor final : public BlockExtractor {
 public:
  // The script's text, none when it is missing.
  using ScriptSource = std::function<std::optional<std::string>()>;

  // The bundled script unless a test hands in another.
  explicit ContentExtractor(ScriptSource script = {});
  ~ContentExtractor() override;
  ContentExtractor(const ContentExtractor&) = delete;
  ContentExtractor& operator=(const ContentExtractor&) = delete;

  Task<Result<std::vector<ContentBlock>, Error>> extract(std::string html, Url baseURL,
                                                         CancellationToken cancel) override;

  // The one ephemeral session of every extraction view.
  static WebKitNetworkSession* session();
  // The hidden view, for tests.
  WebKitWebView* webView() const { return view_; }

  // Codes of the program's own errors here, in the "Vennic" domain.
  static constexpr long kMissingScript = 2;
  static constexpr long kProcessEnded = 3;

 private:
  struct BlankPage;
  void resume(std::optional<Error> outcome);

  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent event, char* uri, GError* error, gpointer self);
  static void onProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);

  ScriptSource script_;
  WebKitWebView* view_ = nullptr;
  // The extraction waiting for the blank page, and how the load ended: filled only in between.
  std::coroutine_handle<> waiting_;
  std::optional<Error>* outcome_ = nullptr;
};

}  // namespace vennic
