#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

namespace vennic::testing {

// A server on 127.0.0.1 that answers every connection with bytes exactly as given, for the
// responses an HTTP server library will not send: broken framing, lying lengths, endless
// interim responses. It runs on a thread of its own, so it keeps sending while the client's
// main loop is busy, and it stops by itself: after `maxRepeats`, when the client goes, or when
// it is destroyed.
class RawHttpServer {
 public:
  // After reading a request's head, sends `head`, then `repeat` again and again (at most
  // `maxRepeats` times), then `tail`, and closes the connection.
  explicit RawHttpServer(std::string head, std::string repeat = {}, std::size_t maxRepeats = 0,
                         std::string tail = {});
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  std::string url(std::string_view path = "/") const;
  // How many times `repeat` went out on the last connection.
  std::size_t repeatsSent() const { return sent_.load(); }

 private:
  void run();
  void serve(int connection);

  std::string head_, repeat_, tail_;
  std::size_t maxRepeats_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};  // a pipe that ends the accept loop
  unsigned port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> sent_{0};
  std::thread thread_;
};

}  // namespace vennic::testing
