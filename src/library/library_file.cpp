#include "library/library_file.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "library/library_document_writer.h"
#include "platform/huge_pages.h"
#include "platform/posix_io.h"

namespace vennic {

namespace {

// Big enough that a write call moves a lot at once, small enough that a large library never sits
// in memory a second time as text.
constexpr std::size_t kChunkBytes = 1 << 20;

std::string parentFolder(const std::string& path) {
  gchar* folder = g_path_get_dirname(path.c_str());
  std::string out(folder);
  g_free(folder);
  return out;
}

std::string baseName(const std::string& path) {
  gchar* name = g_path_get_basename(path.c_str());
  std::string out(name);
  g_free(name);
  return out;
}

struct WholeFile {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
};

// A large library file read into memory that may be backed by huge pages: reading 200 MB into
// fresh 4 KB pages costs more in page faults than the copy itself. None for a small or unusual
// file and on any failure; the caller then reads it the ordinary way, which also words the error.
std::optional<WholeFile> readLargeFile(const std::string& path) {
  constexpr off_t kLargeFile = off_t{8} << 20;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < kLargeFile) {
    close(fd);
    return std::nullopt;
  }
  WholeFile file;
  const auto capacity = static_cast<std::size_t>(status.st_size);
  file.data.reset(new (std::nothrow) char[capacity]);  // left unfilled: read() writes every byte kept
  if (!file.data) {
    close(fd);
    return std::nullopt;
  }
  adviseHugePages(file.data.get(), capacity);
  // Up to the size seen at the start, or to an earlier end if the file shrank meanwhile.
  while (file.size < capacity) {
    const ssize_t got = ::read(fd, file.data.get() + file.size, capacity - file.size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    file.size += static_cast<std::size_t>(got);
  }
  close(fd);
  return file;
}

// What a completed write left at the file's name: while the same file is there, unchanged, it
// holds what was written.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  static FileIdentity of(const struct stat& status) {
    return FileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
  }
  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
  }
};

std::optional<FileIdentity> identityAt(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return FileIdentity::of(status);
}

// Makes `path` hold exactly what `fill` writes to the descriptor it is given, or leaves it as it
// was: a hidden temporary file in the same folder (so the rename cannot cross file systems), for
// the user alone; fsync before the rename, so that a crash cannot leave the name on an empty file;
// fsync of the folder after it, so that the rename itself lasts. `fill` gives 0 or an errno; so
// does a failure here.
Result<FileIdentity, int> replaceAtomically(const std::string& path, const std::function<int(int)>& fill) {
  const std::string folder = parentFolder(path);
  std::string temporary = folder;
  temporary += "/.";
  temporary += baseName(path);
  temporary += "-XXXXXX";
  const int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return Result<FileIdentity, int>::failure(errno);

  int error = fill(fd);
  // The data must be on disk before the name points at it, or a crash could leave an empty file.
  if (error == 0 && fsync(fd) != 0) error = errno;
  struct stat status {};
  if (error == 0 && fstat(fd, &status) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && g_rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    g_unlink(temporary.c_str());
    return Result<FileIdentity, int>::failure(error);
  }
  // Make the rename itself durable; a folder that cannot be synced still holds a whole file.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  return FileIdentity::of(status);
}

}  // namespace

struct LibraryFile::OnDisk {
  std::uint64_t revision = 0;
  FileIdentity file;
};

// What the main thread and the writer thread share, under `mutex` unless noted.
struct LibraryFile::WriterState {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Content> pending;
  bool busy = false;
  bool stopping = false;
  std::vector<std::string> failures;
  bool deliveryScheduled = false;
  bool dirty = false;  // a write was asked for while the writer was busy
  bool handOverScheduled = false;
  // The parts the writer is done with, for the main loop to drop.
  std::vector<std::shared_ptr<const void>> released;
  bool dropScheduled = false;
  std::optional<OnDisk> onDisk;                     // what the last completed write left
  std::function<void(const std::string&)> handler;  // used on the main thread only
  std::function<Content()> source;                  // likewise
  std::string path;
};

void LibraryFile::encode(Content& content, const std::function<bool(std::string_view)>& sink,
                         const std::function<void(std::shared_ptr<const void>)>& release) {
  // The sync state's Base64 texts are most of a large file, and no other program reads it.
  JsonWriter writer(JsonWriter::Style::compact, false, JsonWriter::Base64Slashes::plain);
  writer.reserve(kChunkBytes + kChunkBytes / 4);
  writer.streamTo(sink, kChunkBytes);
  LibraryDocumentWriter document(writer);
  document.feeds(*content.feeds);
  release(std::move(content.feeds));
  document.articles(*content.articles);
  if (writer.stopped()) return;
  release(std::move(content.articles));
  document.contents(*content.contents);
  if (writer.stopped()) return;
  release(std::move(content.contents));
  document.translations(*content.translations);
  release(std::move(content.translations));
  document.deletedArticleIDs(*content.deletedArticleIDs);
  release(std::move(content.deletedArticleIDs));
  document.readingProgress(*content.readingProgress);
  release(std::move(content.readingProgress));
  if (writer.stopped()) return;
  document.syncState(*content.syncState);
  release(std::move(content.syncState));
  document.end();
  writer.flush();
}

void LibraryFile::removeLeftovers(const std::string& path) {
  const std::string folder = parentFolder(path);
  std::string prefix = ".";
  prefix += baseName(path);
  prefix += '-';
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (!dir) return;
  while (const gchar* name = g_dir_read_name(dir)) {
    const std::string_view entry(name);
    // Exactly the names g_mkstemp_full makes from our template: the prefix and six characters.
    if (entry.size() == prefix.size() + 6 && entry.starts_with(prefix)) {
      g_unlink((folder + "/" + std::string(entry)).c_str());
    }
  }
  g_dir_close(dir);
}

Result<std::optional<LibrarySnapshot>, std::string> LibraryFile::read(const std::string& path) {
  GStatBuf status;
  if (g_stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    return std::optional<LibrarySnapshot>();
  }
  std::optional<WholeFile> file = readLargeFile(path);
  gchar* data = nullptr;
  gsize length = 0;
  if (!file) {
    GError* error = nullptr;
    if (!g_file_get_contents(path.c_str(), &data, &length, &error)) {
      std::string message = error->message;
      g_error_free(error);
      return Result<std::optional<LibrarySnapshot>, std::string>::failure(std::move(message));
    }
  }
  auto decoded = LibraryJson::decodeSnapshot(file ? std::string_view(file->data.get(), file->size)
                                                  : std::string_view(data, length));
  g_free(data);
  file.reset();
  if (!decoded) {
    return Result<std::optional<LibrarySnapshot>, std::string>::failure(
        std::move(decoded).error().message);
  }
  return std::optional<LibrarySnapshot>(std::move(decoded).value());
}

Result<LibraryFile::OnDisk, std::string> LibraryFile::write(
    const std::string& path, Content& content, const std::function<void(std::shared_ptr<const void>)>& release) {
  const std::uint64_t revision = content.revision;
  // Made for the user alone, like the file: it is the user's reading history.
  if (g_mkdir_with_parents(parentFolder(path).c_str(), 0700) != 0) {
    return Result<OnDisk, std::string>::failure(g_strerror(errno));
  }
  auto written = replaceAtomically(path, [&](int fd) {
    int error = 0;
    off_t offset = 0;
    encode(content, [&](std::string_view chunk) {
      if (!PosixIo::writeAll(fd, chunk)) {
        error = errno;
        return false;
      }
      // Start putting each chunk on disk while the next ones are encoded, so that the fsync
      // waits for the last few chunks rather than for the whole file. Only a hint: fsync still
      // decides when the data is safe.
      sync_file_range(fd, offset, static_cast<off_t>(chunk.size()), SYNC_FILE_RANGE_WRITE);
      offset += static_cast<off_t>(chunk.size());
      return true;
    }, release);
    return error;
  });
  if (!written) return Result<OnDisk, std::string>::failure(g_strerror(written.error()));
  return OnDisk{revision, *written};
}

Result<Ok, std::string> LibraryFile::writeAtomically(const std::string& path, Content content) {
  auto written = write(path, content, [](std::shared_ptr<const void>) {});
  if (!written) return Result<Ok, std::string>::failure(std::move(written).error());
  return Ok{};
}

Result<Ok, Error> LibraryFile::copyAtomically(const std::string& from, const std::string& to) {
  auto failure = [](int code) {
    return Error{g_quark_to_string(G_IO_ERROR), g_io_error_from_errno(code), g_strerror(code)};
  };
  const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return failure(errno);
  auto copied = replaceAtomically(to, [&](int target) {
    std::unique_ptr<char[]> buffer(new char[kChunkBytes]);
    for (;;) {
      const ssize_t got = ::read(source, buffer.get(), kChunkBytes);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return errno;
      if (got == 0) return 0;
      if (!PosixIo::writeAll(target, std::string_view(buffer.get(), static_cast<std::size_t>(got)))) return errno;
    }
  });
  close(source);
  if (!copied) return failure(copied.error());
  return Ok{};
}

LibraryFile::LibraryFile(std::string path) : path_(std::move(path)), shared_(std::make_shared<WriterState>()) {
  shared_->path = path_;
  thread_ = std::thread([this] { run(); });
}

LibraryFile::~LibraryFile() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->changed.notify_all();
  thread_.join();
  shared_->handler = nullptr;
  shared_->source = nullptr;
}

void LibraryFile::run() {
  auto release = [shared = shared_](std::shared_ptr<const void> part) {
    if (!part) return;
    std::lock_guard lock(shared->mutex);
    shared->released.push_back(std::move(part));
    if (!shared->dropScheduled) schedule(shared, &dropReleased);
    shared->dropScheduled = true;
  };
  std::unique_lock lock(shared_->mutex);
  for (;;) {
    shared_->changed.wait(lock, [&] { return shared_->pending.has_value() || shared_->stopping; });
    // A snapshot still waiting is written even when stopping: the last save reaches the disk.
    if (!shared_->pending) return;
    Content content = std::move(*shared_->pending);
    shared_->pending.reset();
    shared_->busy = true;
    lock.unlock();

    // Each part goes back to the main loop as soon as it is written, so that an edit made
    // meanwhile need not copy a part that the writer no longer reads.
    auto written = write(path_, content, release);
    // Whatever a failed write did not reach goes back too.
    release(std::move(content.feeds));
    release(std::move(content.articles));
    release(std::move(content.contents));
    release(std::move(content.translations));
    release(std::move(content.deletedArticleIDs));
    release(std::move(content.readingProgress));
    release(std::move(content.syncState));

    lock.lock();
    shared_->busy = false;
    if (written) {
      shared_->onDisk = *written;
    } else {
      shared_->failures.push_back(std::move(written).error());
      if (!shared_->deliveryScheduled) schedule(shared_, &deliverFailures);
      shared_->deliveryScheduled = true;
    }
    if (shared_->dirty && !shared_->handOverScheduled) {
      shared_->handOverScheduled = true;
      schedule(shared_, &handOver);
    }
    shared_->changed.notify_all();
  }
}

void LibraryFile::schedule(const std::shared_ptr<WriterState>& shared,
                           void (*work)(const std::shared_ptr<WriterState>&)) {
  // Made on the writer thread and used on the main one. The main loop's own hand-over orders the
  // two, but out of sight of a race checker: `published` says it in a way the checker follows.
  struct Call {
    std::shared_ptr<WriterState> shared;
    void (*work)(const std::shared_ptr<WriterState>&);
    std::atomic<bool> published{false};

    static Call* received(gpointer data) {
      auto* call = static_cast<Call*>(data);
      (void)call->published.load(std::memory_order_acquire);
      return call;
    }
  };
  auto* call = new Call{shared, work};
  call->published.store(true, std::memory_order_release);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        Call* call = Call::received(data);
        call->work(call->shared);
        return G_SOURCE_REMOVE;
      },
      call, [](gpointer data) { delete Call::received(data); });
}

void LibraryFile::handOver(const std::shared_ptr<WriterState>& shared) {
  std::unique_lock lock(shared->mutex);
  shared->handOverScheduled = false;
  if (!shared->dirty || shared->busy || shared->pending || !shared->source) return;
  shared->dirty = false;
  const std::optional<OnDisk> onDisk = shared->onDisk;
  lock.unlock();
  Content content = shared->source();
  // Nothing changed since the file now on disk was written: writing it again would give the same
  // bytes. Whether it is still that file is checked, so a file removed or replaced meanwhile is
  // written afresh.
  if (onDisk && onDisk->revision == content.revision && identityAt(shared->path) == onDisk->file) return;
  lock.lock();
  shared->pending = std::move(content);
  shared->changed.notify_all();
}

void LibraryFile::dropReleased(const std::shared_ptr<WriterState>& shared) {
  std::vector<std::shared_ptr<const void>> released;
  {
    std::lock_guard lock(shared->mutex);
    released.swap(shared->released);
    shared->dropScheduled = false;
  }
  // Dropped here, on the main thread, outside the lock.
}

void LibraryFile::markOnDisk(std::uint64_t revision) {
  auto identity = identityAt(path_);
  if (!identity) return;
  std::lock_guard lock(shared_->mutex);
  shared_->onDisk = OnDisk{revision, *identity};
}

void LibraryFile::deliverFailures(const std::shared_ptr<WriterState>& shared) {
  std::vector<std::string> failures;
  {
    std::lock_guard lock(shared->mutex);
    failures.swap(shared->failures);
    shared->deliveryScheduled = false;
  }
  for (const std::string& failure : failures) {
    if (shared->handler) shared->handler(failure);
  }
}

void LibraryFile::setSource(std::function<Content()> source) { shared_->source = std::move(source); }

void LibraryFile::requestWrite() {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->busy || shared_->pending) {
      shared_->dirty = true;
      return;
    }
    shared_->dirty = true;
  }
  handOver(shared_);
}

void LibraryFile::waitForPendingWrite() {
  for (;;) {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [&] { return !shared_->pending && !shared_->busy; });
    if (!shared_->dirty || !shared_->source) break;
    lock.unlock();
    handOver(shared_);
  }
  deliverFailures(shared_);
}

void LibraryFile::setFailureHandler(std::function<void(const std::string&)> handler) {
  shared_->handler = std::move(handler);
}

}  // namespace vennic
