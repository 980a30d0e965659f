#include "library/library_file.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "library/library_json.h"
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

// Writes whole records through a JsonWriter, then moves their text on.
class DocumentEncoder {
 public:
  explicit DocumentEncoder(const std::function<bool(std::string_view)>& sink) : sink_(sink) {
    out_.reserve(kChunkBytes + kChunkBytes / 4);
  }

  bool stopped() const { return stopped_; }
  std::string& out() { return out_; }

  template <typename Record>
  void record(const Record& value) {
    LibraryJson::write(writer_, value);
    out_ += writer_.take();
    maybeFlush();
  }

  void maybeFlush() {
    if (out_.size() >= kChunkBytes) flush();
  }
  void flush() {
    if (!stopped_ && !out_.empty() && !sink_(out_)) stopped_ = true;
    out_.clear();
  }

 private:
  const std::function<bool(std::string_view)>& sink_;
  JsonWriter writer_;
  std::string out_;
  bool stopped_ = false;
};

}  // namespace

struct LibraryFile::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Content> pending;
  bool busy = false;
  bool stopping = false;
  std::vector<std::string> failures;
  bool deliveryScheduled = false;
  bool dirty = false;  // a write was asked for while the writer was busy
  bool handOverScheduled = false;
  std::function<void(const std::string&)> handler;  // used on the main thread only
  std::function<Content()> source;                  // likewise
};

void LibraryFile::encode(Content content, const std::function<bool(std::string_view)>& sink) {
  DocumentEncoder encoder(sink);
  std::string& out = encoder.out();

  out += "{\"feeds\":[";
  bool first = true;
  for (const Feed& feed : *content.feeds) {
    if (!first) out += ',';
    first = false;
    encoder.record(feed);
  }
  content.feeds.reset();
  out += "],\"articles\":[";
  first = true;
  for (const Article& article : *content.articles) {
    if (encoder.stopped()) return;
    if (!first) out += ',';
    first = false;
    encoder.record(article);
  }
  content.articles.reset();
  out += "],\"contents\":{";
  first = true;
  for (const auto& [id, cached] : *content.contents) {
    if (encoder.stopped()) return;
    if (!first) out += ',';
    first = false;
    JsonWriter::appendString(out, id);
    out += ':';
    encoder.record(*cached);
  }
  content.contents.reset();
  out += "},\"translations\":{";
  first = true;
  for (const auto& [key, text] : *content.translations) {
    if (!first) out += ',';
    first = false;
    JsonWriter::appendString(out, key);
    out += ':';
    JsonWriter::appendString(out, text);
    encoder.maybeFlush();
  }
  content.translations.reset();
  out += "},\"deletedArticleIDs\":[";
  first = true;
  for (const std::string& id : *content.deletedArticleIDs) {
    if (!first) out += ',';
    first = false;
    JsonWriter::appendString(out, id);
  }
  content.deletedArticleIDs.reset();
  out += "],\"readingProgress\":{";
  first = true;
  for (const auto& [id, progress] : *content.readingProgress) {
    if (!first) out += ',';
    first = false;
    JsonWriter::appendString(out, id);
    out += ':';
    encoder.record(progress);
  }
  content.readingProgress.reset();
  out += "},\"syncState\":";
  if (encoder.stopped()) return;
  content.syncState->appendJson(out, [&](std::string&) { encoder.flush(); }, kChunkBytes);
  out += '}';
  encoder.flush();
}

std::string LibraryFile::encode(Content content) {
  std::string out;
  encode(std::move(content), [&](std::string_view chunk) {
    out += chunk;
    return true;
  });
  return out;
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

Result<Ok, std::string> LibraryFile::writeAtomically(const std::string& path, Content content) {
  const std::string folder = parentFolder(path);
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    return Result<Ok, std::string>::failure(g_strerror(errno));
  }
  // Hidden, and in the same folder, so that the rename below cannot cross file systems.
  std::string temporary = folder;
  temporary += "/.";
  temporary += baseName(path);
  temporary += "-XXXXXX";
  const int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return Result<Ok, std::string>::failure(g_strerror(errno));

  int error = 0;
  off_t written = 0;
  encode(std::move(content), [&](std::string_view chunk) {
    if (!PosixIo::writeAll(fd, chunk)) {
      error = errno;
      return false;
    }
    // Start putting each chunk on disk while the next ones are encoded, so that the fsync below
    // waits for the last few chunks rather than for the whole file. Only a hint: fsync still
    // decides when the data is safe.
    sync_file_range(fd, written, static_cast<off_t>(chunk.size()), SYNC_FILE_RANGE_WRITE);
    written += static_cast<off_t>(chunk.size());
    return true;
  });
  // The data must be on disk before the name points at it, or a crash could leave an empty file.
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && g_rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    g_unlink(temporary.c_str());
    return Result<Ok, std::string>::failure(g_strerror(error));
  }
  // Make the rename itself durable; a folder that cannot be synced still holds a whole file.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  return Ok{};
}

LibraryFile::LibraryFile(std::string path)
    : path_(std::move(path)), shared_(std::make_shared<Shared>()), thread_([this] { run(); }) {}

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
  std::unique_lock lock(shared_->mutex);
  for (;;) {
    shared_->changed.wait(lock, [&] { return shared_->pending.has_value() || shared_->stopping; });
    // A snapshot still waiting is written even when stopping: the last save reaches the disk.
    if (!shared_->pending) return;
    std::optional<Content> content = std::move(shared_->pending);
    shared_->pending.reset();
    shared_->busy = true;
    lock.unlock();

    // The parts are released as they are written; the last hold on an old snapshot is often this
    // one, so it is freed here, off the main thread.
    auto written = writeAtomically(path_, std::move(*content));
    content.reset();

    lock.lock();
    shared_->busy = false;
    if (!written) {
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

void LibraryFile::schedule(const std::shared_ptr<Shared>& shared,
                           void (*work)(const std::shared_ptr<Shared>&)) {
  struct Call {
    std::shared_ptr<Shared> shared;
    void (*work)(const std::shared_ptr<Shared>&);
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* call = static_cast<Call*>(data);
        call->work(call->shared);
        return G_SOURCE_REMOVE;
      },
      new Call{shared, work}, [](gpointer data) { delete static_cast<Call*>(data); });
}

void LibraryFile::handOver(const std::shared_ptr<Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  shared->handOverScheduled = false;
  if (!shared->dirty || shared->busy || shared->pending || !shared->source) return;
  shared->dirty = false;
  lock.unlock();
  Content content = shared->source();
  lock.lock();
  shared->pending = std::move(content);
  shared->changed.notify_all();
}

void LibraryFile::deliverFailures(const std::shared_ptr<Shared>& shared) {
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
