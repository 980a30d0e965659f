#pragma once

#include <fcntl.h>

#include <cstddef>
#include <string>

#include "platform/result.h"

namespace vennic {

// Why a file expected to be a small regular file was not read.
struct RegularFileError {
  enum class Kind {
    missing,     // nothing at the path (or a folder on the way is missing)
    notRegular,  // a FIFO, a device, a folder, or a symlink where links are refused
    tooLarge,    // more than the limit the caller gave
    failed,      // the system refused to open or read it
  };
  Kind kind = Kind::failed;
  std::string message;  // the system's words, for logs
};

// Reads files the program keeps small (settings, markers) without ever blocking on what sits at
// their path: opened non-blocking, so a FIFO put there cannot wait for a writer for ever; accepted
// only when it is a regular file (fstat); read to at most `maxBytes`.
class RegularFile {
 public:
  enum class Links { follow, refuse };

  RegularFile() = delete;

  // `name` is taken relative to the open folder `folder` (AT_FDCWD: the working folder, or give
  // an absolute path). With Links::refuse a symlink at `name` itself is notRegular.
  static Result<std::string, RegularFileError> read(int folder, const std::string& name, std::size_t maxBytes,
                                                    Links links = Links::follow);
  static Result<std::string, RegularFileError> read(const std::string& path, std::size_t maxBytes) {
    return read(AT_FDCWD, path, maxBytes);
  }
};

}  // namespace vennic
