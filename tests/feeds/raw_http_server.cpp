/*
 * Answers loopback connections one at a time with fixed bytes, on a thread of its own. The thread
 * waits for a client, reads the request's head, sends head_, the repeats and tail_, then drains
 * the connection until the client closes it. To stop it, the destructor sets stopping_ and writes
 * one byte to the wake_ pipe. That byte is never read, so every later poll sees it as well.
 */
#include "feeds/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace vennic::testing {

RawHttpServer::RawHttpServer(std::string head, std::string repeat, std::size_t maxRepeats, std::string tail)
    : head_(std::move(head)), repeat_(std::move(repeat)), tail_(std::move(tail)), maxRepeats_(maxRepeats) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address has port 0, so the system chooses one at bind, and getsockname must follow to
  // learn which.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  // Started last, because run uses the listener and the pipe at once.
  thread_ = std::thread([this] { run(); });
}

RawHttpServer::~RawHttpServer() {
  stopping_ = true;
  const char byte = 0;
  (void)!write(wake_[1], &byte, 1);
  // Joined before the descriptors are closed, as the thread may still be polling them.
  thread_.join();
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

std::string RawHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void RawHttpServer::run() {
  while (!stopping_) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    serve(connection);
    close(connection);
  }
}

void RawHttpServer::serve(int connection) {
  // The request's head, up to its blank line (bounded: a client sends a few hundred bytes).
  std::string request;
  char buffer[4096];
  // The head may arrive in several pieces, so the search covers everything received so far.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    pollfd fds[2] = {{connection, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
    const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  auto sendAll = [&](std::string_view bytes) {
    while (!bytes.empty()) {
      if (stopping_) return false;
      // send may take only part of the bytes, and the rest stays for the next round. MSG_NOSIGNAL
      // turns a client that has gone into an error return instead of a SIGPIPE that would end the
      // test process.
      const ssize_t put = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (put <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
  };
  sent_ = 0;
  if (!sendAll(head_)) return;
  for (std::size_t i = 0; i < maxRepeats_ && !repeat_.empty(); ++i) {
    if (!sendAll(repeat_)) return;
    // Counts only repeats handed over in full; one cut short returns before this.
    ++sent_;
  }
  sendAll(tail_);
  // Closes just the sending side, so the client sees the end of the response while its own bytes
  // can still be read. Closing a socket with unread input could reset the connection and lose data
  // still on its way.
  shutdown(connection, SHUT_WR);
  // Let the client read to the end before the connection goes.
  while (!stopping_) {
    pollfd fds[2] = {{connection, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
    if (recv(connection, buffer, sizeof buffer, 0) <= 0) return;
  }
}

}  // namespace vennic::testing
