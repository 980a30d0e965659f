#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/library_sync_document.h"
#include "platform/result.h"
#include "sync/sync_directory.h"
#include "sync/sync_failure.h"

namespace vennic {

// What tells one state of a file from another without reading it. Syncthing keeps the modification
// time to the nanosecond when it replaces a file, but the inode and the change time are new.
struct SyncFileSignature {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  std::int64_t changed = 0;   // nanoseconds

  bool operator==(const SyncFileSignature&) const = default;
};

struct SyncFileOpened;

// One sync file (or conflict copy) opened for reading: the one way every such file is read.
// It is opened relative to its folder, without following a link and without blocking (a FIFO
// named like a sync file would otherwise hold the sync for ever), and only a regular file counts.
// Reads are bounded, so a file that grows after it was opened is refused all the same.
class SyncFile {
 public:
  // Larger sync files are refused before they are read, and larger documents are not written.
  static constexpr std::int64_t kMaxSize = 41943040;  // 40 MiB

  enum class Status { opened, missing, notAFile, failed };
  using Opened = SyncFileOpened;

  SyncFile(SyncFile&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), signature_(other.signature_) {}
  SyncFile& operator=(SyncFile&& other) noexcept;
  SyncFile(const SyncFile&) = delete;
  SyncFile& operator=(const SyncFile&) = delete;
  ~SyncFile();

  static Opened open(const SyncDirectory& folder, std::string_view name);

  const SyncFileSignature& signature() const { return signature_; }

  // The document in the file: too large (by its size, or by what a read finds) → tooLarge; not a
  // document → the reader's message; another version → newerFormat. `path` names the file.
  // Entries stamped after the year 9999 are left out, their keys added to `farFuture` when given.
  Result<LibrarySyncDocument, SyncFailure> readDocument(const std::string& path,
                                                        std::vector<std::string>* farFuture = nullptr);
  // Whether the file holds exactly `bytes`, read from its start.
  bool holds(std::string_view bytes);

  // Decodes a sync document, as readDocument() does after reading.
  static Result<LibrarySyncDocument, SyncFailure> decode(std::string_view bytes, const std::string& path,
                                                         std::vector<std::string>* farFuture = nullptr);

  // Replaces `name` in `folder` with `bytes` so that a reader sees the old file or the new one,
  // never a part: a fresh temporary file beside it (readable by this user only), written, flushed
  // to disk, renamed over the name, and the folder flushed. Gives the new file's signature. On
  // failure the temporary file is removed and the old file stays.
  static Result<SyncFileSignature, SyncFailure> replace(const SyncDirectory& folder, std::string_view name,
                                                         std::string_view bytes, const std::string& path);

  // The signature of what `name` is now, none when it is no regular file.
  static std::optional<SyncFileSignature> signatureOf(const SyncDirectory& folder, std::string_view name);

 private:
  SyncFile(int fd, const SyncFileSignature& signature) : fd_(fd), signature_(signature) {}
  // At most `limit` + 1 bytes from the start.
  Result<std::string, int> readUpTo(std::int64_t limit);

  int fd_ = -1;
  SyncFileSignature signature_;
};

struct SyncFileOpened {
  SyncFile::Status status = SyncFile::Status::failed;
  int error = 0;  // errno when failed
  std::optional<SyncFile> file;
};

}  // namespace vennic
