/*
 * Holds one folder descriptor and performs lookups, listings and removals relative to it. open()
 * gives the root, child() and childCreating() step down from there, and each object closes its own
 * descriptor. Failures come back as errno values, which are saved before a later call can
 * overwrite them.
 */
#include "sync/sync_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vennic {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Some file systems leave d_type as DT_UNKNOWN, so unknown stays apart from other: the type is
// still an open question.
SyncDirectory::Type typeOf(unsigned char type) {
  switch (type) {
    case DT_REG: return SyncDirectory::Type::file;
    case DT_DIR: return SyncDirectory::Type::folder;
    case DT_LNK: return SyncDirectory::Type::link;
    case DT_UNKNOWN: return SyncDirectory::Type::unknown;
    default: return SyncDirectory::Type::other;
  }
}

}  // namespace

SyncDirectory& SyncDirectory::operator=(SyncDirectory&& other) noexcept {
  // Without this check a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

SyncDirectory::~SyncDirectory() {
  if (fd_ >= 0) close(fd_);
}

Result<SyncDirectory, int> SyncDirectory::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  return SyncDirectory(fd);
}

Result<SyncDirectory, int> SyncDirectory::child(std::string_view name) const {
  const std::string text(name);
  const int fd = openat(fd_, text.c_str(), kFolderFlags);
  if (fd >= 0) return SyncDirectory(fd);
  const int code = errno;
  // With O_DIRECTORY, a link fails as "not a folder": tell the two apart.
  struct stat info {};
  if (code == ENOTDIR && fstatat(fd_, text.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    return ELOOP;
  }
  return code;
}

Result<SyncDirectory, int> SyncDirectory::childCreating(std::string_view name) const {
  const std::string text(name);
  // EEXIST is no failure: child() opens what already has the name, giving ELOOP for a link or
  // ENOTDIR for a file.
  if (mkdirat(fd_, text.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return child(name);
}

Result<std::vector<SyncDirectory::Entry>, int> SyncDirectory::entries() const {
  // The listing reads through its own descriptor, so this one keeps its place.
  const int copy = openat(fd_, ".", kFolderFlags);
  if (copy < 0) return errno;
  // On success the stream owns the descriptor and closedir() closes it.
  DIR* listing = fdopendir(copy);
  if (!listing) {
    const int code = errno;
    close(copy);
    return code;
  }
  std::vector<Entry> out;
  // readdir() returns null both at the end and on an error, so errno is cleared before each call.
  // Nonzero afterwards means the listing broke off, and the names gathered so far are dropped.
  errno = 0;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") out.push_back(Entry{std::string(name), typeOf(entry->d_type)});
    errno = 0;
  }
  const int code = errno;
  closedir(listing);
  if (code != 0) return code;
  return out;
}

int SyncDirectory::remove(std::string_view name) const {
  const std::string text(name);
  // Without AT_REMOVEDIR, unlinkat() refuses a folder.
  return unlinkat(fd_, text.c_str(), 0) == 0 ? 0 : errno;
}

int SyncDirectory::flush() const { return fsync(fd_) == 0 ? 0 : errno; }

}  // namespace vennic
