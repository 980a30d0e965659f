#include "app/single_instance_lock.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <unistd.h>

#include "library/localization.h"

namespace vennic {

std::string SingleInstanceLock::defaultPath() {
  gchar* path = g_build_filename(g_get_user_data_dir(), "Vennic", ".lock", nullptr);
  std::string result(path);
  g_free(path);
  return result;
}

Result<SingleInstanceLock, Error> SingleInstanceLock::acquire(const std::string& path) {
  gchar* folder = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    int code = errno;
    return Error{kVennicErrorDomain, code, path + ": " + std::strerror(code)};
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int code = errno;
    close(fd);
    if (code == EWOULDBLOCK) {
      return Error{kVennicErrorDomain, 1, L("Vennic 已在运行。同一资料库只能由一个 Vennic 打开。")};
    }
    return Error{kVennicErrorDomain, code, path + ": " + std::strerror(code)};
  }
  return SingleInstanceLock(fd);
}

SingleInstanceLock::SingleInstanceLock(SingleInstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

SingleInstanceLock& SingleInstanceLock::operator=(SingleInstanceLock&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}

SingleInstanceLock::~SingleInstanceLock() {
  if (fd_ >= 0) close(fd_);  // closing the only descriptor releases the lock
}

}  // namespace vennic
