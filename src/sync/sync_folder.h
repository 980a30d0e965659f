#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/defaults.h"
#include "platform/error.h"
#include "platform/result.h"
#include "sync/sync_failure.h"

namespace vennic {

// The sync folder: a plain folder that the user's own file-sync tool mirrors between computers.
// The user chooses it in the settings window. Its identity, the account the library binds to, is
// the marker file "Sync/folder-id" holding one UUID: written when a folder without one is chosen,
// never by a sync run. No folder or no marker means sync is not available.
//
// The marker is read as every file in the folder is: relative to the opened folder, without
// following a link and without blocking on a FIFO, a regular file only, at most a few hundred bytes.
class SyncFolder {
 public:
  SyncFolder() = delete;

  // The user-defaults key of the chosen folder's path.
  static constexpr const char* kFolderKey = "syncFolderPath";
  // The marker, relative to the folder.
  static constexpr const char* kMarkerPath = "Sync/folder-id";

  // The chosen folder, none when none was chosen.
  static std::optional<std::string> path(const Defaults& defaults);

  // What a folder's marker says: its UUID (upper-case), and the UUIDs in copies of it that a sync
  // tool renamed when two computers wrote one at once ("folder-id.sync-conflict-…"): a library bound
  // to one of those is bound to this same folder.
  struct Marker {
    std::string accountID;
    std::vector<std::string> sameFolderIDs;
  };
  // Not available (no folder, not a folder, no marker or one that holds no UUID): unavailable. A
  // link in place of "Sync": unreadableDirectory, naming it. For a background thread: the folder
  // may be on a network share.
  static Result<Marker, SyncFailure> readMarker(const std::string& folder);
  // The marker's UUID alone, none whenever readMarker() fails.
  static std::optional<std::string> accountID(const std::string& folder);

  // Remembers `folder` as the sync folder. A folder without a marker gets one holding
  // `boundAccount` when the library is bound already (so that moving to a new, empty folder keeps
  // syncing with the same library), else a new UUID; a marker already there (another computer's)
  // is kept. Refused, and not remembered: a relative path or anything but a folder; a marker, or a
  // "Sync" folder, that is not what it must be (a link, a folder, a huge file, no UUID), which the
  // message names; a marker that cannot be written (the system's message).
  static Result<Ok, Error> choose(Defaults& defaults, const std::string& folder,
                                  const std::optional<std::string>& boundAccount = std::nullopt);
};

}  // namespace vennic
