/*
 * Runs a script in a web view of its own to turn article HTML into content blocks. An extraction
 * first loads a blank page and suspends; the view's signals meet in resume(), which stores the
 * outcome and schedules the coroutine. Then the script is called with the HTML and base address,
 * and the JSON string it returns is decoded. There is one waiting handle and one outcome pointer,
 * so extractions on the same extractor must not overlap, and it must outlive them.
 */
#include "reader/content_extractor.h"

#include <utility>

#include "feeds/reader_error.h"
#include "library/library_json.h"
#include "library/localization.h"
#include "platform/cancellation_error.h"
#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "platform/resources.h"
#include "reader/web_script.h"

namespace vennic {
namespace {

constexpr const char* kScriptResource = "Extract.js";
constexpr const char* kBlankPage = "<html><body></body></html>";
constexpr const char* kJsonErrorDomain = "JsonError";

Error jsonError(const JsonError& error) { return Error{kJsonErrorDomain, 0, error.message}; }

// The script's answer: a JSON array of block objects, in reading order.
Result<std::vector<ContentBlock>, Error> decodeBlocks(std::string_view json) {
  // simdjson elements point into the parser's memory, so the parser has to live until the loop
  // ends.
  simdjson::dom::parser parser;
  auto document = JsonReader::parse(parser, json);
  if (!document) return jsonError(document.error());
  const JsonPath root;
  auto array = JsonReader::array(*document, root);
  if (!array) return jsonError(array.error());
  std::vector<ContentBlock> blocks;
  blocks.reserve(array->size());
  std::size_t index = 0;
  for (simdjson::dom::element item : *array) {
    const JsonPath path = root.element(index++);
    auto block = LibraryJson::readContentBlock(item, path);
    // One unreadable item fails the whole answer; the blocks already decoded are dropped.
    if (!block) return jsonError(block.error());
    blocks.push_back(std::move(block).value());
  }
  return blocks;
}

}  // namespace

// Waits for the blank page: its end, its failure or the end of the view's web process, whichever
// comes first. The extraction resumes from the main loop, never inside the view's own signal.
struct ContentExtractor::BlankPage {
  ContentExtractor& extractor;
  std::optional<Error> outcome{};

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    // Handle and outcome pointer are set before the load starts, so a signal raised during the
    // call already finds them. The outcome lives in the suspended coroutine's frame.
    extractor.waiting_ = handle;
    extractor.outcome_ = &outcome;
    webkit_web_view_load_html(extractor.view_, kBlankPage, nullptr);
  }
  std::optional<Error> await_resume() { return std::move(outcome); }
};

WebKitNetworkSession* ContentExtractor::session() {
  // Created on first use and shared by every extractor; ephemeral, so it keeps no website data on
  // disk.
  static WebKitNetworkSession* const shared = webkit_network_session_new_ephemeral();
  return shared;
}

ContentExtractor::ContentExtractor(ScriptSource script) : script_(std::move(script)) {
  if (!script_) script_ = [] { return Resources::load(kScriptResource); };
  WebKitSettings* settings = WebScript::newSettings();
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session(), "settings", settings, nullptr));
  g_object_unref(settings);
  // A new widget's reference is floating; sinking it gives the extractor the one its destructor
  // releases.
  g_object_ref_sink(view_);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onProcessTerminated), this);
}

ContentExtractor::~ContentExtractor() {
  // Disconnected first, because a view still referenced elsewhere could otherwise signal a
  // destroyed extractor.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(view_);
}

void ContentExtractor::resume(std::optional<Error> outcome) {
  // The first signal wins: after a failed load WebKit also reports FINISHED, which finds no handle
  // here and cannot overwrite the error.
  if (!waiting_) return;
  *outcome_ = std::move(outcome);
  outcome_ = nullptr;
  // The exchange empties the handle at once, so another signal before the main loop runs cannot
  // resume the coroutine twice.
  detail::resumeOnMain(std::exchange(waiting_, {}));
}

void ContentExtractor::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<ContentExtractor*>(self)->resume(std::nullopt);
}

gboolean ContentExtractor::onLoadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer self) {
  static_cast<ContentExtractor*>(self)->resume(errorFromGError(error));
  return TRUE;  // no error page of WebKit's own
}

void ContentExtractor::onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
  // A web process that dies during the blank load reports neither its end nor a failure.
  static_cast<ContentExtractor*>(self)->resume(Error{kVennicErrorDomain, kProcessEnded, L("正文解析意外中断。")});
}

Task<Result<std::vector<ContentBlock>, Error>> ContentExtractor::extract(std::string html, Url baseURL,
                                                                         CancellationToken cancel) {
  if (cancel.isCancelled()) co_return cancellationError();
  BlankPage blank{*this};
  std::optional<Error> failure = co_await blank;
  // A load failure is returned even if the token was cancelled meanwhile.
  if (failure) co_return std::move(*failure);
  if (cancel.isCancelled()) co_return cancellationError();

  std::optional<std::string> script = script_();
  if (!script) co_return Error{kVennicErrorDomain, kMissingScript, L("正文解析资源缺失。")};
  if (!g_utf8_validate(script->data(), static_cast<gssize>(script->size()), nullptr)) {
    GError* error = g_error_new_literal(G_CONVERT_ERROR, G_CONVERT_ERROR_ILLEGAL_SEQUENCE,
                                        "Invalid byte sequence in conversion input");
    Error converted = errorFromGError(error);
    g_error_free(error);
    co_return converted;
  }
  // JSON quoting keeps quotation marks in the HTML from ending the argument early. With "a" and
  // "b" the call reads (script)(...["a","b"]), so the script text must be an expression that
  // yields a function.
  JsonWriter arguments;
  arguments.beginArray();
  arguments.string(html);
  arguments.string(baseURL.text());
  arguments.endArray();
  std::string call = "(" + *script + ")(..." + arguments.take() + ")";
  // Frees the HTML buffer, which the coroutine frame would otherwise hold while the script runs.
  std::string().swap(html);
  // A running script cannot be stopped: the token is looked at again once it has returned.
  auto evaluation = WebScript::evaluate(view_, std::move(call));
  Result<ScriptValue, Error> value = co_await evaluation;
  if (!value) co_return std::move(value).error();
  std::optional<std::string> text = value->string();
  if (!text) co_return ReaderError::invalidFeed().toError();
  if (cancel.isCancelled()) co_return cancellationError();
  co_return decodeBlocks(*text);
}

}  // namespace vennic
