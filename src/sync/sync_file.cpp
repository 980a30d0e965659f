/*
 * Reads sync files through a checked descriptor and replaces them by rename. open() settles what
 * kind of file the name is and takes its signature; readDocument() and holds() then read from
 * offset 0, whatever was read before, and decode() does the parsing. replace() works on the folder
 * and needs no opened file. Signatures from open(), replace() and signatureOf() go through one
 * conversion, so they can be compared with each other.
 */
#include "sync/sync_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/json_reader.h"
#include "platform/posix_io.h"
#include "sync/sync_file_names.h"

namespace vennic {

namespace {

// Each time becomes a single count of nanoseconds: 5 s and 7 ns give 5000000007.
SyncFileSignature signatureFrom(const struct stat& info) {
  return SyncFileSignature{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                           static_cast<std::int64_t>(info.st_size),
                           info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                           info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
}

}  // namespace

SyncFile& SyncFile::operator=(SyncFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    // The signature describes the file behind the descriptor, so the two travel together; the
    // source is left with -1 and closes nothing.
    signature_ = other.signature_;
  }
  return *this;
}

SyncFile::~SyncFile() {
  if (fd_ >= 0) close(fd_);
}

SyncFile::Opened SyncFile::open(const SyncDirectory& folder, std::string_view name) {
  const std::string text(name);
  const int fd = openat(folder.fd(), text.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    if (code == ENOENT) return Opened{Status::missing, code, std::nullopt};
    // A link (ELOOP), a socket (ENXIO): not a sync file.
    if (code == ELOOP || code == ENXIO) return Opened{Status::notAFile, code, std::nullopt};
    return Opened{Status::failed, code, std::nullopt};
  }
  struct stat info {};
  // Asking the descriptor, not the name, ties the type check and the signature to the very file
  // that will be read, even if the name is replaced meanwhile.
  if (fstat(fd, &info) != 0) {
    const int code = errno;
    close(fd);
    return Opened{Status::failed, code, std::nullopt};
  }
  // A folder or a FIFO opens without error under these flags, so it is turned away here; the error
  // is 0 because no call failed.
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return Opened{Status::notAFile, 0, std::nullopt};
  }
  return Opened{Status::opened, 0, SyncFile(fd, signatureFrom(info))};
}

// The one byte past the limit lets the caller tell a file of exactly the limit from a larger one.
// With limit 10 and size 4 at opening, the buffer starts at 5 bytes; if the file has since grown
// to 100, the buffer is enlarged to 11 and 11 bytes come back, which is over the limit.
Result<std::string, int> SyncFile::readUpTo(std::int64_t limit) {
  std::string bytes;
  // The size seen at opening is a good first guess; the read decides.
  bytes.resize(static_cast<std::size_t>(std::min<std::int64_t>(signature_.size, limit) + 1));
  std::size_t have = 0;
  const std::size_t most = static_cast<std::size_t>(limit) + 1;
  while (have < most) {
    if (have == bytes.size()) bytes.resize(std::min(most, bytes.size() * 2 + 4096));
    const ssize_t got = pread(fd_, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A short read does not mean the end of the file; only 0 does.
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  return bytes;
}

Result<LibrarySyncDocument, SyncFailure> SyncFile::readDocument(const std::string& path,
                                                                std::vector<std::string>* farFuture) {
  if (signature_.size > kMaxSize) return SyncFailure::of(LibrarySyncError::tooLarge, path);
  auto bytes = readUpTo(kMaxSize);
  if (!bytes) return SyncFailure::system(bytes.error(), path);
  if (static_cast<std::int64_t>(bytes->size()) > kMaxSize) return SyncFailure::of(LibrarySyncError::tooLarge, path);
  return decode(*bytes, path, farFuture);
}

// A read error gives false too, the same answer as different content.
bool SyncFile::holds(std::string_view bytes) {
  if (static_cast<std::size_t>(signature_.size) != bytes.size()) return false;
  // Piece by piece: the file may be tens of megabytes, and the caller already holds as many in
  // `bytes`. One byte past them tells a file that grew since it was opened.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::string piece(std::min(kPiece, bytes.size() + 1), '\0');
  std::size_t have = 0;
  for (;;) {
    // For 3 expected bytes the first read wants 4. An unchanged file gives 3, then 1 more is
    // wanted and 0 comes back, which is the match.
    const std::size_t want = std::min(piece.size(), bytes.size() + 1 - have);
    const ssize_t got = pread(fd_, piece.data(), want, static_cast<off_t>(have));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return have == bytes.size();
    const std::size_t n = static_cast<std::size_t>(got);
    // The length test comes first, so memcmp() stays within the expected bytes.
    if (have + n > bytes.size() || std::memcmp(piece.data(), bytes.data() + have, n) != 0) return false;
    have += n;
  }
}

Result<LibrarySyncDocument, SyncFailure> SyncFile::decode(std::string_view bytes, const std::string& path,
                                                          std::vector<std::string>* farFuture) {
  // The parser owns the memory that root refers to, so it must outlive the decoding below.
  simdjson::dom::parser parser;
  auto root = JsonReader::parse(parser, bytes);
  if (!root) return SyncFailure::json(root.error().message, path);
  auto document = LibrarySyncDocument::decodeJson(*root, JsonPath(), nullptr, farFuture);
  if (!document) return SyncFailure::json(document.error().message, path);
  if (document->version != 1) return SyncFailure::of(LibrarySyncError::newerFormat, path);
  return std::move(document).value();
}

Result<SyncFileSignature, SyncFailure> SyncFile::replace(const SyncDirectory& folder, std::string_view name,
                                                         std::string_view bytes, const std::string& path) {
  std::string temporary;
  int fd = -1;
  // Only a name already taken is worth another try; any other error ends the loop, with errno
  // still holding it for the return below.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = SyncFileNames::temporaryName(name);
    fd = openat(folder.fd(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return SyncFailure::system(errno, path);
  struct stat info {};
  // The bytes must reach the disk before the rename, otherwise a crash could leave the name on an
  // empty or partial file.
  const bool written = PosixIo::writeAll(fd, bytes) && fsync(fd) == 0;
  // Saved before close() can change it. It matters only when writing failed; a failed rename puts
  // its own errno here.
  int code = errno;
  close(fd);
  const std::string target(name);
  if (!written || renameat(folder.fd(), temporary.c_str(), folder.fd(), target.c_str()) != 0) {
    if (written) code = errno;
    folder.remove(temporary);
    return SyncFailure::system(code, path);
  }
  // The new bytes already have the name here, so a failure from this point on does not bring the
  // old file back.
  if (const int flushed = folder.flush(); flushed != 0) return SyncFailure::system(flushed, path);
  // A rename gives the file a new change time: take the signature after it.
  if (fstatat(folder.fd(), target.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return SyncFailure::system(errno, path);
  return signatureFrom(info);
}

std::optional<SyncFileSignature> SyncFile::signatureOf(const SyncDirectory& folder, std::string_view name) {
  const std::string text(name);
  struct stat info {};
  // Any fstatat() error, a missing name included, gives none. A link is judged as itself, not by
  // its target.
  if (fstatat(folder.fd(), text.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return signatureFrom(info);
}

}  // namespace vennic
