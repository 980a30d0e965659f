#pragma once

#include <libsoup/soup.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vennic::testing {

// An HTTP server on 127.0.0.1 (a free port) that runs on the test's own main loop, so a client
// under test and the server take turns in one thread while runUntilComplete iterates the loop.
class LoopbackServer {
 public:
  struct Response {
    Response() = default;
    Response(unsigned status, std::string body,
             std::vector<std::pair<std::string, std::string>> headers = {})
        : status(status), body(std::move(body)), headers(std::move(headers)) {}
    unsigned status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool chunked = false;                       // Transfer-Encoding: chunked, no length
    std::chrono::milliseconds delay{0};         // wait before sending anything
    std::chrono::milliseconds trickle{0};       // send the body one byte at a time, this far apart
    bool endless = false;                       // with trickle: never finish the body
    bool held = false;                          // sent only once release() is called
  };
  struct Request {
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
  };
  using Handler = std::function<Response(const Request&)>;

  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  void on(const std::string& path, Response response);
  void on(const std::string& path, Handler handler);
  // A 302 (or `status`) to `location`.
  void redirect(const std::string& path, const std::string& location, unsigned status = 302);

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path = "/") const;
  unsigned port() const { return port_; }
  const std::vector<Request>& requests() const { return requests_; }
  // How many held responses wait for release(); release() sends every one of them.
  std::size_t heldCount() const;
  void release();
  std::size_t requestCount(std::string_view path) const;

  static std::string gzip(std::string_view data);

 private:
  struct Stream;
  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                     gpointer self);
  void respond(SoupServerMessage* message, const Response& response);
  void startBody(SoupServerMessage* message, const Response& response);
  static gboolean streamTick(gpointer data);
  static gboolean delayed(gpointer data);
  void forget(Stream* stream);

  SoupServer* server_ = nullptr;
  unsigned port_ = 0;
  std::map<std::string, Handler> handlers_;
  std::vector<Request> requests_;
  std::set<Stream*> streams_;
};

}  // namespace vennic::testing
