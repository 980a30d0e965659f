/*
 * Packs the ways a sync step can end early into one value and turns that value into text. The
 * factories set kind and the fields that go with it; message() and diagnostic() then switch on
 * kind, so a kind's own field is read only where that kind is set. The detail and path are not
 * tied to one kind, and diagnostic() appends them to whatever the switch produced.
 */
#include "sync/sync_failure.h"

#include <glib.h>

#include "library/localization.h"

#include <utility>

namespace vennic {

namespace {

std::string_view libraryCaseName(LibrarySyncError error) {
  switch (error) {
    case LibrarySyncError::newerFormat: return "newerFormat";
    case LibrarySyncError::changedAccount: return "changedAccount";
    case LibrarySyncError::tooLarge: return "tooLarge";
  }
  // Reached only for a value outside the enumerators. With no default above, a compiler can warn
  // when a new case is not handled.
  return "tooLarge";
}

}  // namespace

SyncFailure SyncFailure::of(DirectorySyncError error, std::string path, std::string detail) {
  SyncFailure failure;
  failure.kind = Kind::directory;
  failure.directory = error;
  failure.path = std::move(path);
  failure.detail = std::move(detail);
  return failure;
}

SyncFailure SyncFailure::of(LibrarySyncError error, std::string path) {
  SyncFailure failure;
  failure.kind = Kind::library;
  failure.library = error;
  failure.path = std::move(path);
  return failure;
}

SyncFailure SyncFailure::system(int code, std::string path, std::string detail) {
  SyncFailure failure;
  failure.kind = Kind::system;
  failure.code = code;
  failure.path = std::move(path);
  failure.detail = std::move(detail);
  return failure;
}

SyncFailure SyncFailure::json(std::string message, std::string path) {
  SyncFailure failure;
  failure.kind = Kind::json;
  failure.text = std::move(message);
  failure.path = std::move(path);
  return failure;
}

SyncFailure SyncFailure::farFuture(const std::vector<std::string>& keys, std::string path) {
  SyncFailure failure;
  failure.kind = Kind::farFuture;
  // The separator goes in once text holds something: keys "a" and "b" give "a, b", and an empty
  // list leaves text empty.
  for (const std::string& key : keys) failure.text += (failure.text.empty() ? "" : ", ") + key;
  failure.path = std::move(path);
  return failure;
}

SyncFailure SyncFailure::from(const Error& error) {
  if (error.domain == library_sync_error::kDomain) {
    // Comparing with the known cases, rather than casting the code, keeps a number without a case
    // out of the enum. Such an error falls through to Kind::other with its domain, code and
    // message intact. A match carries no path.
    for (LibrarySyncError known : library_sync_error::kAllCases) {
      if (static_cast<long>(known) == error.code) return of(known);
    }
  }
  SyncFailure failure;
  failure.kind = Kind::other;
  failure.error = error;
  return failure;
}

SyncFailure SyncFailure::cancelled() {
  SyncFailure failure;
  failure.kind = Kind::cancelled;
  return failure;
}

// The left-out keys, the detail and the path appear only in diagnostic(); a cancelled step gives
// an empty text.
std::string SyncFailure::message() const {
  switch (kind) {
    case Kind::directory: return directory_sync_error::errorDescription(directory);
    case Kind::library: return library_sync_error::errorDescription(library);
    case Kind::system: return g_strerror(code);
    case Kind::json: return text;
    case Kind::farFuture: return L("同步文件中有时间在 9999 年之后的条目，已略过。");
    case Kind::other: return error.message;
    case Kind::cancelled: return {};
  }
  return {};
}

// The kind's text comes first, then detail, then path: on Linux with English messages, system(27,
// "a.json", "writing") gives "errno 27: File too large: writing (a.json)". An empty detail or path
// leaves no punctuation behind.
std::string SyncFailure::diagnostic() const {
  std::string out;
  switch (kind) {
    case Kind::directory: out = directory_sync_error::caseName(directory); break;
    case Kind::library: out = libraryCaseName(library); break;
    case Kind::system:
      // errno itself: GLib's file error codes have no room for some of them (EFBIG).
      out = "errno " + std::to_string(code) + ": " + g_strerror(code);
      break;
    case Kind::json: out = "JsonError: " + text; break;
    case Kind::farFuture: out = "entries stamped after the year 9999 left out: " + text; break;
    case Kind::other: out = error.domain + " " + std::to_string(error.code) + ": " + error.message; break;
    case Kind::cancelled: out = "cancelled"; break;
  }
  if (!detail.empty()) out += ": " + detail;
  if (!path.empty()) out += " (" + path + ")";
  return out;
}

}  // namespace vennic
