#pragma once

#include <optional>
#include <string>

#include "platform/defaults.h"
#include "platform/error.h"
#include "platform/result.h"

namespace vennic {

// The sync folder: a plain folder that the user's own file-sync tool mirrors between machines.
// The user chooses it in the settings window; its identity is the marker file "Sync/folder-id"
// holding one UUID, written once when the folder is chosen and never by a sync run. No folder or
// no marker means sync is not available.
class SyncFolder {
 public:
  SyncFolder() = delete;

  // The user-defaults key of the chosen folder's path.
  static constexpr const char* kFolderKey = "syncFolderPath";
  // The marker, relative to the folder.
  static constexpr const char* kMarkerPath = "Sync/folder-id";

  // The chosen folder, none when none was chosen.
  static std::optional<std::string> path(const Defaults& defaults);

  // Remembers `folder` and writes its marker with a new UUID unless one exists already (another
  // machine may have written it; its identity must win). The folder is remembered only when its
  // marker is in place. Errors: the folder is not an absolute path to a folder, or the marker cannot
  // be written (the system's message).
  static Result<Ok, Error> choose(Defaults& defaults, const std::string& folder);

  // The account identity of `folder`: the UUID in its marker, upper-case; none when the marker is
  // missing, not a regular file, too large or holds no UUID.
  static std::optional<std::string> accountID(const std::string& folder);
};

}  // namespace vennic
