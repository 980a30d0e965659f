#include "feeds/feed_client.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "feeds/feed_parser.h"
#include "library/localization.h"
#include "platform/glib_error.h"
#include "platform/utf8.h"

namespace vennic {
namespace {

// libsoup sessions belong to the thread whose main context made them; downloads run on the main
// loop, so these live there. One per inactivity time-out (the program only ever uses the
// default; tests use short ones), kept for the life of the process so connections and cookies
// are shared between downloads, as the platform's shared session does.
SoupSession* sessionFor(std::chrono::seconds inactivity) {
  static std::map<long, SoupSession*> sessions;
  const long seconds = std::max<long>(1, static_cast<long>(inactivity.count()));
  auto& session = sessions[seconds];
  if (!session) {
    session = soup_session_new();
    soup_session_set_timeout(session, static_cast<guint>(seconds));
    SoupCookieJar* jar = soup_cookie_jar_new();
    soup_session_add_feature(session, SOUP_SESSION_FEATURE(jar));
    g_object_unref(jar);
  }
  return session;
}

Error timedOut() {
  return Error{g_quark_to_string(G_IO_ERROR), G_IO_ERROR_TIMED_OUT, L("订阅下载超时。")};
}

// A body that ended before its end: the connection closed early, or fewer bytes than declared.
Error truncated() {
  return Error{g_quark_to_string(G_IO_ERROR), G_IO_ERROR_PARTIAL_INPUT,
               L("订阅下载不完整：服务器提前结束了连接。")};
}

// A response whose framing cannot be trusted: lengths that disagree, a chunk size that is none.
Error brokenFraming() {
  return Error{g_quark_to_string(G_IO_ERROR), G_IO_ERROR_INVALID_DATA,
               L("订阅服务器的响应格式有误。")};
}

Error tooManyInterimResponses() {
  return Error{g_quark_to_string(G_IO_ERROR), G_IO_ERROR_INVALID_DATA,
               L("订阅服务器发送了过多的临时响应。")};
}

// The transfer's own error, unchanged, except that its time-out and an early end read as ours
// do: one cause, one text.
Error transferError(const GError* error) {
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return timedOut();
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT)) return truncated();
  return errorFromGError(error);
}

// A server may send interim responses (100 Continue, 102 Processing) before its answer. libsoup
// reads them within one turn of the main loop while bytes keep coming, so an endless stream of
// them would hold the window, and every timer, for as long as the server likes. No server needs
// more than a few.
constexpr int kMaxInterimResponses = 16;

// Counts one request's interim responses and ends the transfer past the limit.
class InterimGuard {
 public:
  InterimGuard(SoupMessage* message, GCancellable* cancellable)
      : message_(message), cancellable_(cancellable) {
    handler_ = g_signal_connect(message, "got-informational", G_CALLBACK(&InterimGuard::got), this);
  }
  ~InterimGuard() { g_signal_handler_disconnect(message_, handler_); }
  InterimGuard(const InterimGuard&) = delete;
  InterimGuard& operator=(const InterimGuard&) = delete;
  bool exceeded() const { return exceeded_; }

 private:
  static void got(SoupMessage*, gpointer data) {
    auto* self = static_cast<InterimGuard*>(data);
    if (++self->count_ > kMaxInterimResponses && !self->exceeded_) {
      self->exceeded_ = true;
      g_cancellable_cancel(self->cancellable_);
    }
  }
  SoupMessage* message_;
  GCancellable* cancellable_;
  gulong handler_ = 0;
  int count_ = 0;
  bool exceeded_ = false;
};

// What the response's own framing says about the body that arrived. libsoup 3.2 ends a body
// quietly where its framing breaks: a chunk size that is not hexadecimal (or 2^64 - 1) reads as
// the last chunk, and a connection that closes after a chunk, before the last one, as its end.
// The bytes it counted on the wire (framing included) tell such ends from real ones.
// HTTP/2 frames its bodies itself, and nghttp2 checks them; a 204 has no body, whatever it says.
std::optional<Error> framingFault(SoupMessage* message) {
  if (soup_message_get_http_version(message) == SOUP_HTTP_2_0) return std::nullopt;
  if (soup_message_get_status(message) == SOUP_STATUS_NO_CONTENT) return std::nullopt;
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  SoupMessageMetrics* metrics = soup_message_get_metrics(message);
  if (!metrics) return std::nullopt;
  const guint64 wire = soup_message_metrics_get_response_body_bytes_received(metrics);
  const guint64 size = soup_message_metrics_get_response_body_size(metrics);
  switch (soup_message_headers_get_encoding(headers)) {
    case SOUP_ENCODING_CONTENT_LENGTH:
      if (wire < static_cast<guint64>(soup_message_headers_get_content_length(headers))) {
        return truncated();
      }
      break;
    case SOUP_ENCODING_CHUNKED: {
      const char* coding = soup_message_headers_get_one(headers, "Content-Encoding");
      if (coding && g_ascii_strcasecmp(coding, "identity") != 0) break;  // sizes are decoded ones
      // An empty body is "0\r\n\r\n"; one of `size` bytes is at least one chunk of it (its size in
      // hexadecimal, two line ends, the bytes) and that last chunk.
      if (size == 0 && wire > 5) return brokenFraming();
      std::size_t digits = 0;
      for (guint64 rest = size; rest > 0; rest >>= 4) ++digits;
      if (size > 0 && wire < size + digits + 4 + 5) return truncated();
      break;
    }
    default:
      break;
  }
  return std::nullopt;
}

// Two Content-Length headers that disagree leave the body's end unknown (libsoup takes one).
bool lengthsDisagree(SoupMessage* message) {
  if (soup_message_get_http_version(message) == SOUP_HTTP_2_0) return false;
  const char* lengths =
      soup_message_headers_get_list(soup_message_get_response_headers(message), "Content-Length");
  if (!lengths || !std::strchr(lengths, ',')) return false;
  std::string first;
  for (const char* at = lengths;;) {
    const char* comma = std::strchr(at, ',');
    std::string value(at, comma ? static_cast<std::size_t>(comma - at) : std::strlen(at));
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    if (first.empty()) {
      first = value;
    } else if (value != first) {
      return true;
    }
    if (!comma) return false;
    at = comma + 1;
  }
}

template <typename T>
struct GObjectDeleter {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GErrorPtr {
  GError* error = nullptr;
  ~GErrorPtr() {
    if (error) g_error_free(error);
  }
  GError** out() { return &error; }
};

// The overall limit: cancels the transfer when it fires and remembers that it did, so that the
// cancellation is reported as the time-out it is.
class OverallTimer {
 public:
  OverallTimer(std::chrono::milliseconds limit, GCancellable* cancellable)
      : cancellable_(cancellable) {
    source_ = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::max<long long>(limit.count(), 0)),
                                 &OverallTimer::fire, this, nullptr);
  }
  ~OverallTimer() {
    if (source_) g_source_remove(source_);
  }
  OverallTimer(const OverallTimer&) = delete;
  OverallTimer& operator=(const OverallTimer&) = delete;
  bool fired() const { return fired_; }

 private:
  static gboolean fire(gpointer data) {
    auto* self = static_cast<OverallTimer*>(data);
    self->source_ = 0;
    self->fired_ = true;
    g_cancellable_cancel(self->cancellable_);
    return G_SOURCE_REMOVE;
  }
  GCancellable* cancellable_;
  guint source_ = 0;
  bool fired_ = false;
};

// Ends the transfer without reading what is left of the body. Closing a response stream that has
// not reached its end would otherwise read the rest first (for ever, from a trickling server).
void abandon(GInputStream* stream, GCancellable* cancellable) {
  g_cancellable_cancel(cancellable);
  g_input_stream_close(stream, cancellable, nullptr);
}

constexpr gsize kReadSize = 64 * 1024;

}  // namespace

Result<Url, ReaderError> FeedClient::normalizedURL(std::string_view typed) {
  std::string text(Utf8::trimmed(typed));
  if (!text.empty() && text.find(':') == std::string::npos && !text.starts_with('/')) {
    text = "https://" + text;
  }
  auto url = Url::parse(text);
  if (!url || !url->isHttp()) return ReaderError::invalidURL();
  const std::string host = url->host();
  if (host.empty()) return ReaderError::invalidURL();
  for (unsigned char c : host) {
    if (c <= 0x20 || c == 0x7F) return ReaderError::invalidURL();
  }
  if (host != Utf8::trimmed(host)) return ReaderError::invalidURL();
  return *url;
}

Task<Result<Downloaded, Error>> FeedClient::download(Url url, DownloadLimits limits,
                                                     std::optional<CancellationToken> cancel) {
  // Only http and https are ever requested: nothing else (file:, ftp:, feed:) reaches libsoup.
  if (!url.isHttp()) co_return ReaderError::invalidFeed().toError();

  GObjectPtr<SoupMessage> message(soup_message_new("GET", url.text().c_str()));
  if (!message) co_return ReaderError::invalidFeed().toError();
  // The bytes on the wire, against which the framing is checked.
  soup_message_add_flags(message.get(), SOUP_MESSAGE_COLLECT_METRICS);
  SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
  soup_message_headers_replace(headers, "User-Agent", kUserAgent);
  soup_message_headers_replace(headers, "Accept", kAccept);
  GUri* requested = g_uri_ref(soup_message_get_uri(message.get()));
  std::unique_ptr<GUri, decltype(&g_uri_unref)> requestedRef(requested, &g_uri_unref);

  SoupSession* session = sessionFor(limits.inactivity);
  GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  OverallTimer timer(limits.overall, cancellable.get());
  InterimGuard interim(message.get(), cancellable.get());
  // The caller's cancellation reaches the transfer; our own time-out never reaches the caller.
  struct CancelLink {
    GCancellable* from = nullptr;
    gulong handler = 0;
    ~CancelLink() {
      if (handler) g_cancellable_disconnect(from, handler);
    }
  } link;
  if (cancel) {
    link.from = cancel->cancellable();
    link.handler = g_cancellable_connect(
        link.from, G_CALLBACK(+[](GCancellable*, gpointer ours) {
          g_cancellable_cancel(G_CANCELLABLE(ours));
        }),
        g_object_ref(cancellable.get()), g_object_unref);
  }

  auto sent = co_await gioAsync([&](GAsyncReadyCallback callback, gpointer data) {
    soup_session_send_async(session, message.get(), G_PRIORITY_DEFAULT, cancellable.get(),
                            callback, data);
  });
  GErrorPtr error;
  GObjectPtr<GInputStream> stream(soup_session_send_finish(session, sent, error.out()));
  if (!stream) {
    if (interim.exceeded()) co_return tooManyInterimResponses();
    if (timer.fired()) co_return timedOut();
    co_return transferError(error.error);
  }

  // The status decides before the size: an oversized error page is its status.
  const guint status = soup_message_get_status(message.get());
  if (status < 200 || status > 299) {
    abandon(stream.get(), cancellable.get());
    co_return ReaderError::http(status).toError();
  }
  if (lengthsDisagree(message.get())) {
    abandon(stream.get(), cancellable.get());
    co_return brokenFraming();
  }

  std::string body;
  while (true) {
    // Never ask for more than one byte past the cap, so an oversized body stops right there.
    const gsize want = std::min<gsize>(kReadSize, kMaxBodyBytes + 1 - body.size());
    auto read = co_await gioAsync([&](GAsyncReadyCallback callback, gpointer data) {
      g_input_stream_read_bytes_async(stream.get(), want, G_PRIORITY_DEFAULT, cancellable.get(),
                                      callback, data);
    });
    GBytes* bytes = g_input_stream_read_bytes_finish(stream.get(), read, error.out());
    if (!bytes) {
      abandon(stream.get(), cancellable.get());
      if (timer.fired()) co_return timedOut();
      co_return transferError(error.error);
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (size == 0) {
      g_bytes_unref(bytes);
      break;
    }
    if (body.size() + size > kMaxBodyBytes) {
      g_bytes_unref(bytes);
      abandon(stream.get(), cancellable.get());
      co_return ReaderError::responseTooLarge().toError();
    }
    body.append(data, size);
    g_bytes_unref(bytes);
  }
  g_input_stream_close(stream.get(), nullptr, nullptr);
  if (auto fault = framingFault(message.get())) co_return *fault;

  // Without a redirect the address is the one asked for, exactly as given; after one, libsoup's
  // text of the last address.
  GUri* last = soup_message_get_uri(message.get());
  std::optional<Url> finalURL;
  if (last && last != requested) {
    char* text = g_uri_to_string(last);
    finalURL = Url::parse(text ? text : "");
    g_free(text);
  }
  std::string charset;
  GHashTable* params = nullptr;
  if (soup_message_headers_get_content_type(soup_message_get_response_headers(message.get()), &params) &&
      params) {
    if (const auto* value = static_cast<const char*>(g_hash_table_lookup(params, "charset"))) {
      charset = value;
    }
  }
  if (params) g_hash_table_destroy(params);
  co_return Downloaded{std::move(body), finalURL ? *finalURL : url, std::move(charset)};
}

Task<Result<ParsedFeed, Error>> FeedClient::fetch(Feed feed) {
  co_return co_await fetch(std::move(feed), DownloadLimits{});
}

Task<Result<ParsedFeed, Error>> FeedClient::fetch(Feed feed, DownloadLimits limits) {
  auto downloaded = co_await download(feed.url, limits);
  if (!downloaded) co_return std::move(downloaded).error();
  // Parsing a large document takes long enough to stall the interface: off the main thread.
  // The job borrows the frame's locals, which stay put while this coroutine waits for it.
  const Downloaded page = std::move(downloaded).value();
  auto parsed = co_await onWorker([&feed, &page]() -> Result<ParsedFeed, Error> {
    auto result = FeedParser(feed).parse(page.body, page.charset);
    if (!result) return result.error().toError();
    return std::move(result).value();
  });
  co_return parsed;
}

}  // namespace vennic
