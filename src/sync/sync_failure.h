#pragma once

#include <string>
#include <vector>

#include "library/library_sync_error.h"
#include "platform/error.h"
#include "sync/directory_sync_error.h"

namespace vennic {

// Why a step of a sync run did not finish, and what the status line and "同步详情" show of it.
// Made on any thread; its texts are looked up only when message() and diagnostic() are asked, on the
// main thread.
//
// The diagnostic is the technical account: the case name of the program's own errors
// ("tooLarge"), or the domain, code and message of a system error ("errno 27: File too large") or a
// JSON error; then what more is known
// (the lock that was held, the step that ran out of time); then the path of the file or folder
// concerned, relative to the chosen folder ("Sync/v1/<writer>/articles.json").
struct SyncFailure {
  // farFuture: entries of a file that were left out, stamped after the year 9999 (they would hold
  // their keys for ever); `text` lists their keys.
  enum class Kind { directory, library, system, json, farFuture, other, cancelled };

  Kind kind = Kind::other;
  DirectorySyncError directory = DirectorySyncError::unreadableDirectory;
  LibrarySyncError library = LibrarySyncError::tooLarge;
  int code = 0;       // the errno of a system error
  Error error;        // an error from elsewhere (Kind::other)
  std::string text;   // the JSON reader's message
  std::string path;   // relative to the chosen folder; empty when no file is concerned
  std::string detail;

  static SyncFailure of(DirectorySyncError error, std::string path = {}, std::string detail = {});
  static SyncFailure of(LibrarySyncError error, std::string path = {});
  static SyncFailure system(int code, std::string path, std::string detail = {});
  static SyncFailure json(std::string message, std::string path);
  static SyncFailure farFuture(const std::vector<std::string>& keys, std::string path);
  // An error as another part of the program gives it (the store's): its own domain's cases keep
  // their names.
  static SyncFailure from(const Error& error);
  static SyncFailure cancelled();

  bool is(DirectorySyncError error) const { return kind == Kind::directory && directory == error; }
  bool isCancelled() const { return kind == Kind::cancelled; }

  // What follows "同步未完成：".
  std::string message() const;
  std::string diagnostic() const;
};

}  // namespace vennic
