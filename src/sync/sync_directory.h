#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace vennic {

// A folder of the sync tree, open by descriptor. Every name below it is looked up relative to it,
// and no symbolic link is ever followed on the way: a link planted where a folder or a file should
// be (sync tools mirror links as links) can never make the sync read, write or remove anything
// elsewhere. Errors are errno values: ELOOP for a link, ENOTDIR for something that is not a folder,
// ENOENT for nothing at all.
class SyncDirectory {
 public:
  enum class Type { file, folder, link, other, unknown };
  struct Entry {
    std::string name;
    Type type;
  };

  SyncDirectory() = default;
  SyncDirectory(SyncDirectory&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  SyncDirectory& operator=(SyncDirectory&& other) noexcept;
  SyncDirectory(const SyncDirectory&) = delete;
  SyncDirectory& operator=(const SyncDirectory&) = delete;
  ~SyncDirectory();

  // The chosen folder itself, which may be a link.
  static Result<SyncDirectory, int> open(const std::string& path);
  // The folder `name` inside this one.
  Result<SyncDirectory, int> child(std::string_view name) const;
  // As child(), making it (only this program may enter it) when nothing has the name yet.
  Result<SyncDirectory, int> childCreating(std::string_view name) const;

  // Every name inside, hidden ones included, without "." and "..".
  Result<std::vector<Entry>, int> entries() const;
  // Removes the file (or link, or FIFO) `name`; never a folder. Gives the errno, 0 when done.
  int remove(std::string_view name) const;
  // Makes the folder's entries durable (after a rename into it). Gives the errno, 0 when done.
  int flush() const;

  int fd() const { return fd_; }

 private:
  explicit SyncDirectory(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace vennic
