/*
 * Keeps the path of the chosen sync folder in the user defaults and reads or creates the UUID
 * marker in its "Sync" subfolder. choose() opens the folder, creates "Sync" when needed, makes
 * sure a readable marker is there and only then stores the path, so a refused folder leaves the
 * earlier choice in place. readMarker() takes the same way down without creating anything, and
 * accountID() reduces its result to the UUID. Marker files are reached through the descriptor of
 * the opened "Sync" directory; path strings built from it serve for messages.
 */
#include "sync/sync_folder.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "library/localization.h"
#include "platform/posix_io.h"
#include "platform/regular_file.h"
#include "platform/uuid.h"
#include "sync/sync_directory.h"
#include "sync/sync_file_names.h"

namespace vennic {

namespace {

constexpr std::string_view kSync = "Sync";
constexpr std::string_view kMarkerName = "folder-id";
// A UUID and a line break; anything much larger is not our marker.
constexpr std::size_t kMaxMarkerBytes = 256;

enum class Reading { ok, missing, unusable };

// The UUID in the marker-like file `name` of the opened "Sync" folder.
Reading readUuid(const SyncDirectory& sync, std::string_view name, std::string& out) {
  auto bytes = RegularFile::read(sync.fd(), std::string(name), kMaxMarkerBytes, RegularFile::Links::refuse);
  // Missing is kept apart from the other failures because choose() writes a marker only when there
  // is none; whatever else sits under that name is refused, not overwritten.
  if (!bytes) return bytes.error().kind == RegularFileError::Kind::missing ? Reading::missing : Reading::unusable;
  const auto begin = bytes->find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return Reading::unusable;
  const auto end = bytes->find_last_not_of(" \t\r\n");
  // Only the span between the outer blanks is parsed: for a 36-character UUID and a line break,
  // begin is 0 and end is 35, so 36 characters remain.
  auto id = Uuid::parse(std::string_view(*bytes).substr(begin, end - begin + 1));
  if (!id) return Reading::unusable;
  // `out` changes only on success, and takes the parsed UUID's own text, so that comparing two ids
  // does not depend on how each file spelled it.
  out = id->text();
  return Reading::ok;
}

Error systemError(const std::string& path, int code) {
  return Error{g_quark_to_string(G_FILE_ERROR), g_file_error_from_errno(code), path + ": " + std::strerror(code)};
}

Error unusable(const std::string& what) {
  std::string text = L("同步文件夹中的 %@ 无法使用，请移走它后再选择。");
  const auto at = text.find("%@");
  // A text without the placeholder is shown as it is, without the name.
  if (at != std::string::npos) text.replace(at, 2, what);
  return Error{kVennicErrorDomain, EINVAL, text};
}

// Writes the marker beside its final name and links it into place, so that a reader never sees
// half a marker and a marker already there is never replaced.
Result<Ok, Error> writeMarker(const SyncDirectory& sync, const std::string& folder, const std::string& id) {
  const std::string marker = folder + "/" + SyncFolder::kMarkerPath;
  const std::string temporary = SyncFileNames::temporaryName(kMarkerName);
  // O_EXCL makes the open fail when the temporary name is taken, so that no existing file is
  // written into.
  const int fd = openat(sync.fd(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return systemError(marker, errno);
  // The bytes are flushed before the file gets its final name; a failed write or flush therefore
  // ends before any marker appears.
  const bool written = PosixIo::writeAll(fd, id + "\n") && fsync(fd) == 0;
  // Saved at once, since close() and the removal below may change errno.
  int code = errno;
  close(fd);
  if (!written) {
    sync.remove(temporary);
    return systemError(marker, code);
  }
  // A hard link fails with EEXIST when the name is taken, where a rename would replace the marker
  // that is there.
  const int linked = linkat(sync.fd(), temporary.c_str(), sync.fd(), std::string(kMarkerName).c_str(), 0);
  code = errno;
  sync.remove(temporary);
  // EEXIST counts as success: choose() reads the marker again afterwards and goes by what it
  // finds. The temporary name is removed either way; after a successful link the file lives on as
  // the marker.
  if (linked != 0 && code != EEXIST) return systemError(marker, code);
  return Ok{};
}

}  // namespace

std::optional<std::string> SyncFolder::path(const Defaults& defaults) {
  auto folder = defaults.string(kFolderKey);
  if (!folder || folder->empty()) return std::nullopt;
  return folder;
}

Result<SyncFolder::Marker, SyncFailure> SyncFolder::readMarker(const std::string& folder) {
  auto chosen = SyncDirectory::open(folder);
  if (!chosen) return SyncFailure::of(DirectorySyncError::unavailable);
  auto sync = chosen->child(kSync);
  if (!sync) {
    if (sync.error() == ELOOP) {
      return SyncFailure::of(DirectorySyncError::unreadableDirectory, std::string(kSync), "a symbolic link");
    }
    return SyncFailure::of(DirectorySyncError::unavailable);
  }
  Marker marker;
  // A missing and an unusable marker give the same failure here, as reading never repairs the
  // folder.
  if (readUuid(*sync, kMarkerName, marker.accountID) != Reading::ok) return SyncFailure::of(DirectorySyncError::unavailable);
  // The copies are optional extra knowledge: when the folder cannot be listed, the marker is still
  // returned, with no further ids.
  if (auto entries = sync->entries()) {
    for (const SyncDirectory::Entry& entry : *entries) {
      std::string id;
      // The name is tested first, so that only copies of the marker are opened. A copy that cannot
      // be read or repeats the marker's own UUID is skipped; two copies with the same other UUID
      // add it twice.
      if (SyncFileNames::isConflictCopy(entry.name, kMarkerName, "") && readUuid(*sync, entry.name, id) == Reading::ok &&
          id != marker.accountID) {
        marker.sameFolderIDs.push_back(id);
      }
    }
  }
  return marker;
}

std::optional<std::string> SyncFolder::accountID(const std::string& folder) {
  auto marker = readMarker(folder);
  if (!marker) return std::nullopt;
  return marker->accountID;
}

Result<Ok, Error> SyncFolder::choose(Defaults& defaults, const std::string& folder,
                                     const std::optional<std::string>& boundAccount) {
  // A relative path would mean another folder as soon as the working directory differs, so it is
  // refused before anything is opened or created.
  if (!g_path_is_absolute(folder.c_str())) return Error{kVennicErrorDomain, ENOTDIR, L("所选位置不是文件夹。")};
  auto chosen = SyncDirectory::open(folder);
  if (!chosen) return Error{kVennicErrorDomain, ENOTDIR, L("所选位置不是文件夹。")};
  auto sync = chosen->childCreating(kSync);
  if (!sync) {
    // These two codes mean that something other than a folder holds the name, which the user can
    // move away; other errors get the system's message.
    if (sync.error() == ELOOP || sync.error() == ENOTDIR) return unusable(std::string(kSync));
    return systemError(folder + "/" + std::string(kSync), sync.error());
  }
  std::string id;
  // `id` only proves that the marker can be read. It is not stored with the path; accountID()
  // reads it from the folder each time.
  switch (readUuid(*sync, kMarkerName, id)) {
    case Reading::ok: break;
    case Reading::unusable: return unusable(kMarkerPath);
    case Reading::missing: {
      // A bound account that does not parse as a UUID is treated like none, and the folder gets a
      // random one.
      const std::optional<Uuid> bound = boundAccount ? Uuid::parse(*boundAccount) : std::nullopt;
      auto written = writeMarker(*sync, folder, bound ? bound->text() : Uuid::random().text());
      if (!written) return written.error();
      // Another computer's marker may have won the race: whichever is there now counts.
      if (readUuid(*sync, kMarkerName, id) != Reading::ok) return unusable(kMarkerPath);
      break;
    }
  }
  defaults.setString(kFolderKey, folder);
  return Ok{};
}

}  // namespace vennic
