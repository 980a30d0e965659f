/*
 * Classifies names from the sync folder and makes temporary ones, by text alone, without touching
 * the disk. conflictOf() and placeholderOf() try the sync files in turn and return a view into
 * kSyncFiles, which stays valid after the given name is gone. temporaryName() and isTemporary()
 * share prefix, suffix, random length and alphabet, so what one builds for a sync file the other
 * recognizes.
 */
#include "sync/sync_file_names.h"

#include <glib.h>

#include <algorithm>

namespace vennic {

namespace {

constexpr std::string_view kJson = ".json";
constexpr std::string_view kTemporaryPrefix = ".~";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool isAlphanumeric(char c) { return kAlphabet.find(c) != std::string_view::npos; }

}  // namespace

bool SyncFileNames::isSyncFile(std::string_view name) {
  return std::find(kSyncFiles.begin(), kSyncFiles.end(), name) != kSyncFiles.end();
}

bool SyncFileNames::isConflictCopy(std::string_view name, std::string_view file, std::string_view extension) {
  if (file.size() < extension.size() || !file.ends_with(extension)) return false;
  const std::string_view stem = file.substr(0, file.size() - extension.size());
  // The name must be longer than the file's, or stem and extension could overlap and the length of
  // the middle below would wrap around.
  if (!name.starts_with(stem) || !name.ends_with(extension) || name.size() <= file.size()) return false;
  // What the tool put between the stem and the extension.
  const std::string_view middle = name.substr(stem.size(), name.size() - stem.size() - extension.size());
  constexpr std::string_view kSyncthing = ".sync-conflict-";
  constexpr std::string_view kOwnCloud = "_conflict-";
  // Something must follow the marker: "articles.sync-conflict-x.json" passes,
  // "articles.sync-conflict-.json" does not.
  if (middle.starts_with(kSyncthing)) return middle.size() > kSyncthing.size();
  if (middle.starts_with(kOwnCloud)) return middle.size() > kOwnCloud.size();
  return middle.starts_with(" (") && middle.ends_with(")") && middle.find("conflicted copy") != std::string_view::npos;
}

std::optional<std::string_view> SyncFileNames::conflictOf(std::string_view name) {
  for (std::string_view file : kSyncFiles) {
    if (isConflictCopy(name, file, kJson)) return file;
  }
  return std::nullopt;
}

std::optional<std::string_view> SyncFileNames::placeholderOf(std::string_view name) {
  for (std::string_view file : kSyncFiles) {
    for (std::string_view suffix : {std::string_view(".nextcloud"), std::string_view(".owncloud")}) {
      // Equal total length leaves no room between the parts: 13 + 10 = 23 characters for
      // "articles.json.nextcloud".
      if (name.size() == file.size() + suffix.size() && name.starts_with(file) && name.ends_with(suffix)) return file;
    }
  }
  return std::nullopt;
}

std::string SyncFileNames::temporaryName(std::string_view file) {
  std::string name(kTemporaryPrefix);
  name += file;
  name += '.';
  for (std::size_t i = 0; i < kRandomLength; ++i) {
    // The upper bound is exclusive, so the index runs from 0 to 61. Whether the name is free shows
    // only when SyncFile::replace() creates it with O_EXCL.
    name += kAlphabet[static_cast<std::size_t>(g_random_int_range(0, static_cast<gint32>(kAlphabet.size())))];
  }
  name += kTemporarySuffix;
  return name;
}

bool SyncFileNames::isTemporary(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return false;
  std::string_view rest = name.substr(kTemporaryPrefix.size(), name.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
  // From ".~articles.json.k3Zq9a.tmp" the rest is "articles.json.k3Zq9a", 20 characters, with the
  // dot at index 13 and the file name before it. The length test keeps that index from wrapping.
  if (rest.size() < kRandomLength + 1 || rest[rest.size() - kRandomLength - 1] != '.') return false;
  const std::string_view random = rest.substr(rest.size() - kRandomLength);
  if (!std::all_of(random.begin(), random.end(), isAlphanumeric)) return false;
  return isSyncFile(rest.substr(0, rest.size() - kRandomLength - 1));
}

}  // namespace vennic
