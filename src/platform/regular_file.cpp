/*
 * Opens the file first and checks the descriptor afterwards, so the type and size tested belong to
 * the file that is read, even if its name is replaced meanwhile. Failures come back as a kind with
 * a message.
 */
#include "platform/regular_file.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vennic {

namespace {

RegularFileError failure(RegularFileError::Kind kind, int error) {
  return RegularFileError{kind, g_strerror(error)};
}

}  // namespace

Result<std::string, RegularFileError> RegularFile::read(int folder, const std::string& name, std::size_t maxBytes,
                                                        Links links) {
  using Kind = RegularFileError::Kind;
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (links == Links::refuse) flags |= O_NOFOLLOW;
  const int fd = openat(folder, name.c_str(), flags);
  if (fd < 0) {
    // Saved at once, since later calls may change errno.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return failure(Kind::missing, error);
    if (error == ELOOP && links == Links::refuse) return RegularFileError{Kind::notRegular, "a symbolic link"};
    return failure(Kind::failed, error);
  }
  // Closes the descriptor on every return below.
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};

  struct stat status {};
  if (fstat(fd, &status) != 0) return failure(Kind::failed, errno);
  if (!S_ISREG(status.st_mode)) return RegularFileError{Kind::notRegular, "not a regular file"};
  // Refuses a large file before a buffer of its size is allocated.
  if (static_cast<unsigned long long>(status.st_size) > maxBytes) {
    return RegularFileError{Kind::tooLarge, "larger than " + std::to_string(maxBytes) + " bytes"};
  }

  // The size may change while we read: read to one byte past the limit and judge what came.
  std::string text(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t length = 0;
  for (;;) {
    // The spare byte lets a file of unchanged size reach its end without growing the buffer. With
    // a limit of 100 and a size of 10, the buffer starts at 11 and, if the file grows, goes to 22,
    // 44, 88 and 101; filling all 101 proves the limit exceeded.
    if (length == text.size()) {
      if (text.size() > maxBytes) break;
      text.resize(std::min(maxBytes + 1, text.size() * 2));
    }
    const ssize_t got = ::read(fd, text.data() + length, text.size() - length);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failure(Kind::failed, errno);
    }
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  if (length > maxBytes) {
    return RegularFileError{Kind::tooLarge, "larger than " + std::to_string(maxBytes) + " bytes"};
  }
  // Cuts off the unused zero bytes behind the data.
  text.resize(length);
  return text;
}

}  // namespace vennic
