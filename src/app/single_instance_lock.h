#pragma once

#include <string>

#include "platform/error.h"
#include "platform/result.h"

namespace vennic {

// An exclusive lock on a file beside the library, held for the life of the process. The session
// bus normally keeps a second instance from starting at all; without one GTK lets two processes
// run, and two processes must never write one library file.
class SingleInstanceLock {
 public:
  // "$XDG_DATA_HOME/Vennic/.lock".
  static std::string defaultPath();

  // Takes the lock without waiting, creating the file and its folder when missing. Errors: another
  // process holds it ("Vennic" domain, code 1, the already-running message), or the file cannot be
  // opened (the system's message).
  static Result<SingleInstanceLock, Error> acquire(const std::string& path);

  SingleInstanceLock(SingleInstanceLock&& other) noexcept;
  SingleInstanceLock& operator=(SingleInstanceLock&& other) noexcept;
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
  ~SingleInstanceLock();

 private:
  explicit SingleInstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace vennic
