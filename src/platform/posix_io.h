#pragma once

#include <string_view>

namespace vennic {

// Small helpers over POSIX file descriptors.
class PosixIo {
 public:
  PosixIo() = delete;

  // Writes every byte, going on after short writes and interruptions. False on an error, with
  // errno telling which (EFBIG, ENOSPC, ...).
  static bool writeAll(int fd, std::string_view bytes);
};

}  // namespace vennic
