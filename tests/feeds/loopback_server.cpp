/*
 * Serves prepared HTTP responses through libsoup on the default main loop, so nothing moves unless
 * that loop is iterated. A request is recorded, matched to a handler by its path and answered by
 * respond, which fills in a plain response at once. A delayed, trickled, chunked or held response
 * becomes a Stream instead, and its message stays paused until respond itself, a timer or
 * release() calls startBody. Trickled bodies then continue in streamTick, one byte per timer tick.
 * The set streams_ owns the live Streams, and forget is the one place that frees them, on the
 * message's finished signal or from the destructor.
 */
#include "feeds/loopback_server.h"

#include <gio/gio.h>

#include <cassert>
#include <stdexcept>

namespace vennic::testing {

// One response still being sent: a delayed start or a trickled body.
struct LoopbackServer::Stream {
  LoopbackServer* owner;
  SoupServerMessage* message;  // referenced
  // A copy, because the response given to respond is a temporary that is gone before a timer or
  // release() needs it.
  Response response;
  std::size_t sent = 0;
  bool held = false;
  // The id of the pending timer, or 0 for none. A callback that ends its timer must reset this
  // first, or forget would try to remove a source that no longer exists.
  guint source = 0;
  gulong finishedHandler = 0;
};

LoopbackServer::LoopbackServer() {
  server_ = soup_server_new(nullptr, nullptr);
  // The null path makes this the handler for every path, so routing is left to the lookup in
  // handlers_.
  soup_server_add_handler(server_, nullptr, &LoopbackServer::handle, this, nullptr);
  GError* error = nullptr;
  // Port 0 lets the system pick a free port, which is read back from the server's URIs below.
  // g_error ends the process, so the code after it can count on a listening server.
  if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    g_error("loopback server: %s", error->message);
  }
  GSList* uris = soup_server_get_uris(server_);
  assert(uris);
  port_ = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

LoopbackServer::~LoopbackServer() {
  // The loop runs over a copy because forget erases from streams_. It comes before the disconnect
  // so that closing connections can't signal a Stream whose server is going away.
  for (Stream* stream : std::set<Stream*>(streams_)) forget(stream);
  soup_server_disconnect(server_);
  g_object_unref(server_);
  // Let the closed connections finish on the loop before the next test starts.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Registering a path again replaces its answer for later requests; a response already being sent
// keeps its own copy.
void LoopbackServer::on(const std::string& path, Response response) {
  handlers_[path] = [response](const Request&) { return response; };
}

void LoopbackServer::on(const std::string& path, Handler handler) {
  handlers_[path] = std::move(handler);
}

void LoopbackServer::redirect(const std::string& path, const std::string& location,
                              unsigned status) {
  Response response;
  response.status = status;
  response.headers = {{"Location", location}};
  on(path, response);
}

// The path is appended as it stands, so it must bring its own leading slash.
std::string LoopbackServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::size_t LoopbackServer::requestCount(std::string_view path) const {
  std::size_t count = 0;
  for (const auto& request : requests_) count += request.path == path;
  return count;
}

void LoopbackServer::handle(SoupServer*, SoupServerMessage* message, const char* path,
                            GHashTable*, gpointer data) {
  auto* self = static_cast<LoopbackServer*>(data);
  Request request;
  request.path = path;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
  const char* name;
  const char* value;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    std::string lower(name);
    for (auto& c : lower) c = static_cast<char>(g_ascii_tolower(c));
    // A header sent more than once keeps only its last value.
    request.headers[lower] = value;
  }
  // Recorded before the lookup, so requests that end in a 404 are counted too.
  self->requests_.push_back(request);
  const auto found = self->handlers_.find(request.path);
  if (found == self->handlers_.end()) {
    soup_server_message_set_status(message, 404, nullptr);
    return;
  }
  self->respond(message, found->second(request));
}

void LoopbackServer::respond(SoupServerMessage* message, const Response& response) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // A plain response needs no Stream: libsoup sends it once the handler returns.
  if (response.delay.count() == 0 && response.trickle.count() == 0 && !response.chunked &&
      !response.held) {
    soup_server_message_set_status(message, response.status, nullptr);
    soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY,
                             response.body.data(), response.body.size());
    return;
  }
  auto* stream = new Stream{this, SOUP_SERVER_MESSAGE(g_object_ref(message)), response};
  streams_.insert(stream);
  // A client that hangs up ends the stream.
  stream->finishedHandler = g_signal_connect_swapped(
      message, "finished", G_CALLBACK(+[](Stream* s) { s->owner->forget(s); }), stream);
  // Without the pause libsoup would send the response as soon as handle returns, before its status
  // and body are set.
  soup_server_message_pause(message);
  // held takes precedence over delay: release() goes straight to startBody and the delay is not
  // waited for. A delay and a trickle do combine, the first byte coming after both intervals.
  if (response.held) {
    stream->held = true;
  } else if (response.delay.count() > 0) {
    stream->source = g_timeout_add(static_cast<guint>(response.delay.count()),
                                   &LoopbackServer::delayed, stream);
  } else {
    startBody(message, response);
  }
}

std::size_t LoopbackServer::heldCount() const {
  std::size_t count = 0;
  for (const Stream* stream : streams_) count += stream->held;
  return count;
}

void LoopbackServer::release() {
  for (Stream* stream : std::set<Stream*>(streams_)) {
    if (!stream->held) continue;
    // Cleared before sending, so a second release() passes over this stream and heldCount() no
    // longer includes it.
    stream->held = false;
    startBody(stream->message, stream->response);
  }
}

gboolean LoopbackServer::delayed(gpointer data) {
  auto* stream = static_cast<Stream*>(data);
  // Reset before startBody, which may store the id of a trickle timer here; resetting it
  // afterwards would lose that id and leave the timer running after forget.
  stream->source = 0;
  stream->owner->startBody(stream->message, stream->response);
  return G_SOURCE_REMOVE;
}

void LoopbackServer::startBody(SoupServerMessage* message, const Response& response) {
  Stream* stream = nullptr;
  // The Stream is looked up by its message because a trickle needs a place to keep its timer id
  // and its count of sent bytes.
  for (Stream* s : streams_) {
    if (s->message == message) stream = s;
  }
  soup_server_message_set_status(message, response.status, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  SoupMessageBody* body = soup_server_message_get_response_body(message);
  if (response.trickle.count() == 0) {
    if (response.chunked) {
      soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
      constexpr std::size_t kPiece = 64 * 1024;
      // A body of 150,000 bytes goes out in pieces of 65,536, 65,536 and 18,928. An empty body
      // adds no piece and is only completed.
      for (std::size_t at = 0; at < response.body.size(); at += kPiece) {
        const std::size_t size = std::min(kPiece, response.body.size() - at);
        soup_message_body_append(body, SOUP_MEMORY_COPY, response.body.data() + at, size);
      }
      soup_message_body_complete(body);
    } else {
      soup_message_body_append(body, SOUP_MEMORY_COPY, response.body.data(), response.body.size());
      soup_message_body_complete(body);
    }
    soup_server_message_unpause(message);
    return;
  }
  soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
  // With no body yet, this lets the status and headers go first; the first byte follows one
  // trickle interval later.
  soup_server_message_unpause(message);
  if (stream) {
    stream->source = g_timeout_add(static_cast<guint>(response.trickle.count()),
                                   &LoopbackServer::streamTick, stream);
  }
}

gboolean LoopbackServer::streamTick(gpointer data) {
  auto* stream = static_cast<Stream*>(data);
  SoupMessageBody* body = soup_server_message_get_response_body(stream->message);
  const std::string& text = stream->response.body;
  if (!text.empty()) {
    // The remainder makes an endless body start over: "abc" is sent as a, b, c, a and so on.
    // Without endless, the third byte completes it.
    const char byte = text[stream->sent % text.size()];
    soup_message_body_append(body, SOUP_MEMORY_COPY, &byte, 1);
    ++stream->sent;
  }
  const bool done = !stream->response.endless && stream->sent >= text.size();
  if (done) soup_message_body_complete(body);
  // libsoup stops writing when it runs out of chunks, so each tick has to wake the message again.
  soup_server_message_unpause(stream->message);
  if (done) {
    stream->source = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void LoopbackServer::forget(Stream* stream) {
  // Only the call that removes the stream from the set goes on to free it, so the pointer is not
  // touched when it is no longer listed.
  if (!streams_.erase(stream)) return;
  if (stream->source) g_source_remove(stream->source);
  g_signal_handler_disconnect(stream->message, stream->finishedHandler);
  g_object_unref(stream->message);
  delete stream;
}

std::string LoopbackServer::gzip(std::string_view data) {
  GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 9);
  std::string out;
  std::string buffer(64 * 1024, '\0');
  std::size_t at = 0;
  while (true) {
    gsize read = 0, written = 0;
    GError* error = nullptr;
    // One call may take only part of the input or fill the buffer, so both offsets follow what was
    // really read and written. The end-of-input flag is set every time, and the loop runs until
    // the converter reports that the gzip trailer is out.
    const auto result = g_converter_convert(
        G_CONVERTER(compressor), data.data() + at, data.size() - at, buffer.data(), buffer.size(),
        G_CONVERTER_INPUT_AT_END, &read, &written, &error);
    if (result == G_CONVERTER_ERROR) g_error("gzip: %s", error->message);
    at += read;
    out.append(buffer.data(), written);
    if (result == G_CONVERTER_FINISHED) break;
  }
  g_object_unref(compressor);
  return out;
}

}  // namespace vennic::testing
