#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vennic {

// The names in the sync folder: the three sync files, the names sync tools give their conflict
// copies and placeholders, and the names of this program's own temporary files. Names are compared
// exactly, letter case included; a name nobody here knows is ignored.
class SyncFileNames {
 public:
  SyncFileNames() = delete;

  // Written and visited in this order.
  static constexpr std::array<std::string_view, 3> kSyncFiles = {"subscriptions.json", "articles.json",
                                                                 "reading-state.json"};

  static bool isSyncFile(std::string_view name);

  // Whether `name` is a sync tool's conflict copy of `file`, which has the extension `extension`
  // (".json" for the sync files, none for the folder marker):
  //   Syncthing   reading-state.sync-conflict-20261219-160708-PVCXD2S.json
  //   Nextcloud   reading-state (conflicted copy 2026-12-19 160708).json
  //   Dropbox     reading-state (host's conflicted copy 2026-12-19).json, maybe with " (1)"
  //   ownCloud    reading-state_conflict-20261219-160708.json
  static bool isConflictCopy(std::string_view name, std::string_view file, std::string_view extension);
  // The sync file that `name` is a conflict copy of, if any.
  static std::optional<std::string_view> conflictOf(std::string_view name);

  // The sync file that `name` stands in for when a sync client has not downloaded it yet
  // ("articles.json.nextcloud", "articles.json.owncloud").
  static std::optional<std::string_view> placeholderOf(std::string_view name);

  // A fresh temporary name for writing `file`: ".~articles.json.k3Zq9a.tmp". The leading ".~" keeps
  // it out of Nextcloud and Dropbox; never a sync tool's own prefix (Syncthing deletes
  // ".syncthing." names it did not make).
  static std::string temporaryName(std::string_view file);
  // Whether `name` is one of this program's temporary names, of any of the three files.
  static bool isTemporary(std::string_view name);
};

}  // namespace vennic
