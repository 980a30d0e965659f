#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "platform/result.h"
#include "sync/sync_failure.h"

namespace vennic {

// Serialises this program's writes of one writer folder, across processes (two libraries copied
// from one file share a writer id). The lock file lives outside the synced tree, in the user's
// runtime folder: one inside the folder would be mirrored to every computer.
class SyncWriteLock {
 public:
  SyncWriteLock(SyncWriteLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  SyncWriteLock& operator=(SyncWriteLock&&) = delete;
  SyncWriteLock(const SyncWriteLock&) = delete;
  ~SyncWriteLock();

  // Where the lock for the writer folder at `writerFolder` lives: `lockFolder` (by default
  // $XDG_RUNTIME_DIR/Vennic), "sync-" and the digest of the folder's path.
  static std::string path(const std::string& writerFolder, const std::string& lockFolder = {});

  // Takes the lock, waiting at most `wait` for another holder to let go. A lock still held then is
  // unreadableDirectory, with the lock named in the diagnostic.
  static Result<SyncWriteLock, SyncFailure> acquire(const std::string& writerFolder, std::chrono::milliseconds wait,
                                                    const std::string& lockFolder = {});

 private:
  explicit SyncWriteLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace vennic
