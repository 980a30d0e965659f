#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"

namespace vennic {

// The failures of fetching, parsing and finding feeds that the program itself decides. Transfer
// failures (no connection, time-out, TLS) are never one of these: they stay the transport's own.
struct ReaderError {
  // The cases in their fixed order; the order gives the code of the converted Error.
  enum class Kind { http, invalidFeed, invalidURL, emptyFeed, responseTooLarge, feedNotFound };

  Kind kind = Kind::invalidFeed;
  std::int64_t statusCode = 0;  // only for Kind::http

  static ReaderError http(std::int64_t status) { return {Kind::http, status}; }
  static ReaderError invalidFeed() { return {Kind::invalidFeed, 0}; }
  static ReaderError invalidURL() { return {Kind::invalidURL, 0}; }
  static ReaderError emptyFeed() { return {Kind::emptyFeed, 0}; }
  static ReaderError responseTooLarge() { return {Kind::responseTooLarge, 0}; }
  static ReaderError feedNotFound() { return {Kind::feedNotFound, 0}; }

  // The user message in the interface language.
  std::string message() const;
  // Domain "ReaderError", the case's position as code, the message.
  Error toError() const;

  bool operator==(const ReaderError&) const = default;
};

inline constexpr const char* kReaderErrorDomain = "ReaderError";

// True when `error` is the converted form of a ReaderError of that kind.
bool isReaderError(const Error& error, ReaderError::Kind kind);

}  // namespace vennic
