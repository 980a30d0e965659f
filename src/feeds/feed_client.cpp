#include "feeds/feed_client.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <map>
#include <memory>

#include "feeds/feed_parser.h"
#include "feeds/text_trim.h"
#include "library/localization.h"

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

Error transferError(const GError* error) {
  return Error{g_quark_to_string(error->domain), error->code, error->message};
}

Error timedOut() {
  return Error{g_quark_to_string(G_IO_ERROR), G_IO_ERROR_TIMED_OUT, L("订阅下载超时。")};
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
  std::string text(trimWhitespaceAndNewlines(typed));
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
  if (host != trimWhitespaceAndNewlines(host)) return ReaderError::invalidURL();
  return *url;
}

Task<Result<Downloaded, Error>> FeedClient::download(Url url, DownloadLimits limits,
                                                     std::optional<CancellationToken> cancel) {
  // Only http and https are ever requested: nothing else (file:, ftp:, feed:) reaches libsoup.
  if (!url.isHttp()) co_return ReaderError::invalidFeed().toError();

  GObjectPtr<SoupMessage> message(soup_message_new("GET", url.text().c_str()));
  if (!message) co_return ReaderError::invalidFeed().toError();
  SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
  soup_message_headers_replace(headers, "User-Agent", kUserAgent);
  soup_message_headers_replace(headers, "Accept", kAccept);
  GUri* requested = g_uri_ref(soup_message_get_uri(message.get()));
  std::unique_ptr<GUri, decltype(&g_uri_unref)> requestedRef(requested, &g_uri_unref);

  SoupSession* session = sessionFor(limits.inactivity);
  GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  OverallTimer timer(limits.overall, cancellable.get());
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
    if (timer.fired()) co_return timedOut();
    co_return transferError(error.error);
  }

  // The status decides before the size: an oversized error page is its status.
  const guint status = soup_message_get_status(message.get());
  if (status < 200 || status > 299) {
    abandon(stream.get(), cancellable.get());
    co_return ReaderError::http(status).toError();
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
