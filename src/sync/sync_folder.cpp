#include "sync/sync_folder.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "library/localization.h"
#include "platform/uuid.h"

namespace vennic {
namespace {

// A UUID and a line break; anything much larger is not our marker.
constexpr std::size_t kMaxMarkerBytes = 256;

std::string join(const std::string& folder, const char* relative) {
  gchar* path = g_build_filename(folder.c_str(), relative, nullptr);
  std::string result(path);
  g_free(path);
  return result;
}

Error systemError(const std::string& path, int code) {
  return Error{g_quark_to_string(G_FILE_ERROR), g_file_error_from_errno(code),
               path + ": " + std::strerror(code)};
}

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the marker beside its final name and links it into place, so a reader never sees half
// a marker and an existing marker is never replaced.
Result<Ok, Error> writeMarker(const std::string& folder) {
  std::string syncFolder = join(folder, "Sync");
  if (g_mkdir_with_parents(syncFolder.c_str(), 0755) != 0) return systemError(syncFolder, errno);
  std::string marker = join(folder, SyncFolder::kMarkerPath);
  std::string temporary = join(syncFolder, ".folder-id.XXXXXX");
  int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return systemError(temporary, errno);
  bool written = writeAll(fd, Uuid::random().text() + "\n") && fsync(fd) == 0;
  int code = errno;
  close(fd);
  if (!written) {
    g_unlink(temporary.c_str());
    return systemError(temporary, code);
  }
  int linked = link(temporary.c_str(), marker.c_str());
  code = errno;
  g_unlink(temporary.c_str());
  if (linked != 0 && code != EEXIST) return systemError(marker, code);
  return Ok{};
}

}  // namespace

std::optional<std::string> SyncFolder::path(const Defaults& defaults) {
  auto folder = defaults.string(kFolderKey);
  if (!folder || folder->empty()) return std::nullopt;
  return folder;
}

Result<Ok, Error> SyncFolder::choose(Defaults& defaults, const std::string& folder) {
  if (!g_path_is_absolute(folder.c_str()) || !g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
    return Error{kVennicErrorDomain, ENOTDIR, L("所选位置不是文件夹。")};
  }
  if (!accountID(folder)) {
    std::string marker = join(folder, kMarkerPath);
    if (!g_file_test(marker.c_str(), G_FILE_TEST_EXISTS)) {
      auto written = writeMarker(folder);
      if (!written) return written.error();
    }
  }
  defaults.setString(kFolderKey, folder);
  return Ok{};
}

std::optional<std::string> SyncFolder::accountID(const std::string& folder) {
  std::string marker = join(folder, kMarkerPath);
  int fd = open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string text;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    char buffer[kMaxMarkerBytes + 1];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
      if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > kMaxMarkerBytes) break;
    }
  }
  close(fd);
  if (text.size() > kMaxMarkerBytes) return std::nullopt;
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::nullopt;
  auto end = text.find_last_not_of(" \t\r\n");
  auto id = Uuid::parse(std::string_view(text).substr(begin, end - begin + 1));
  if (!id) return std::nullopt;
  return id->text();
}

}  // namespace vennic
