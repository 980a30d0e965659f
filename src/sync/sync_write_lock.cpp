/*
 * Takes an exclusive flock() on a file named after the digest of the writer folder's path, so that
 * processes using the same path string and lock folder meet on one file. acquire() creates the
 * lock folder and file when absent, polls until it has the lock or the wait is over, and hands the
 * open descriptor to the returned object. The lock lasts as long as that object, or the one it was
 * moved into.
 */
#include "sync/sync_write_lock.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "library/digest.h"

namespace vennic {

namespace {

// How often a held lock is tried again.
constexpr std::chrono::milliseconds kRetry{20};

std::string defaultLockFolder() {
  gchar* folder = g_build_filename(g_get_user_runtime_dir(), "Vennic", nullptr);
  std::string out(folder);
  g_free(folder);
  return out;
}

}  // namespace

SyncWriteLock::~SyncWriteLock() {
  // A moved-from object holds -1 and closes nothing. The file itself stays: were it deleted, a
  // newcomer could lock a fresh file of the same name while another process still held the old
  // one.
  if (fd_ >= 0) close(fd_);  // closing lets go of the lock
}

std::string SyncWriteLock::path(const std::string& writerFolder, const std::string& lockFolder) {
  const std::string folder = lockFolder.empty() ? defaultLockFolder() : lockFolder;
  return folder + "/sync-" + digest(writerFolder) + ".lock";
}

Result<SyncWriteLock, SyncFailure> SyncWriteLock::acquire(const std::string& writerFolder,
                                                          std::chrono::milliseconds wait,
                                                          const std::string& lockFolder) {
  const std::string folder = lockFolder.empty() ? defaultLockFolder() : lockFolder;
  const std::string lock = path(writerFolder, folder);
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return SyncFailure::system(errno, {}, lock);
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return SyncFailure::system(errno, {}, lock);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // The non-blocking form returns at once, which lets the loop keep to its deadline; a blocking
  // flock() takes no timeout.
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    if (code == EINTR) continue;
    // The time is checked only after a failed try, so a wait of 0 still tries once. With 50 ms the
    // tries fall at about 0, 20, 40 and 60 ms, and the last one gives up.
    if (code != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      close(fd);
      if (code != EWOULDBLOCK) return SyncFailure::system(code, {}, lock);
      return SyncFailure::of(DirectorySyncError::unreadableDirectory, {}, "held by another process: " + lock);
    }
    std::this_thread::sleep_for(kRetry);
  }
  return SyncWriteLock(fd);
}

}  // namespace vennic
