#pragma once

// A file-sync tool the tests control: it mirrors the "Sync" trees of two chosen folders the way
// Syncthing does (a temporary file, then a rename; deletions too; links as links), and on request
// makes conflicts and delivers the damaged files that real tools and networks deliver.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "library/digest.h"

namespace vennic::test {

class MirrorTool {
 public:
  enum class ConflictStyle { syncthing, nextcloud, dropbox };

  MirrorTool(std::string a, std::string b) : sides_{std::move(a), std::move(b)} {}

  ConflictStyle conflictStyle = ConflictStyle::syncthing;

  // Makes both trees alike. A path changed on one side only takes that side's state; changed on
  // both, the newer file wins and the other is kept beside it under a conflict name.
  void mirror() {
    std::set<std::string> paths;
    for (const std::string& side : sides_) {
      for (const auto& [path, state] : scan(side)) paths.insert(path);
    }
    const auto a = scan(sides_[0]);
    const auto b = scan(sides_[1]);
    for (const std::string& path : paths) {
      const std::optional<std::string> sa = lookup(a, path);
      const std::optional<std::string> sb = lookup(b, path);
      const std::optional<std::string> last = lookup(last_, path);
      if (sa == sb) {
        remember(path, sa);
      } else if (sa == last) {
        take(1, 0, path);
      } else if (sb == last) {
        take(0, 1, path);
      } else if (!sa || !sb) {
        take(sa ? 0 : 1, sa ? 1 : 0, path);  // a change beats a deletion
      } else {
        conflict(path);
      }
    }
  }

  // Copies one file from side `from` to the same place on the other side, as it is now.
  void deliver(int from, const std::string& path) { take(from, 1 - from, path); }
  // Delivers only the first half of a file, as a copy cut off.
  void deliverTruncated(int from, const std::string& path) {
    const std::string bytes = contents(at(from, path));
    write(at(1 - from, path), bytes.substr(0, bytes.size() / 2));
    forgetChangeAt(1 - from, path);
  }
  // Starts writing a file in place on the other side (rsync --inplace): half of it is there.
  void beginInPlace(int from, const std::string& path) {
    const std::string bytes = contents(at(from, path));
    std::ofstream out(at(1 - from, path), std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(0);
    out << bytes.substr(0, bytes.size() / 2);
    out.close();
    std::filesystem::resize_file(at(1 - from, path), bytes.size() / 2);
    forgetChangeAt(1 - from, path);
  }

  std::string at(int side, const std::string& path) const { return sides_[side] + "/" + path; }

  // The tool's own unfinished copy is no change on that side: the next mirror completes it.
  void forgetChangeAt(int side, const std::string& path) { remember(path, lookup(scan(sides_[side]), path)); }

  // The state of every file and link below "Sync": its kind and content (or target).
  std::map<std::string, std::string> scan(const std::string& folder) const {
    std::map<std::string, std::string> out;
    const std::filesystem::path root = std::filesystem::path(folder) / "Sync";
    if (!std::filesystem::exists(std::filesystem::symlink_status(root))) return out;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      const auto status = it->symlink_status();
      const std::string path = it->path().lexically_relative(folder).string();
      if (std::filesystem::is_symlink(status)) {
        out[path] = "link:" + std::filesystem::read_symlink(it->path()).string();
      } else if (std::filesystem::is_regular_file(status)) {
        out[path] = "file:" + digest(contents(it->path().string()));
      }
    }
    return out;
  }

  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

 private:
  static std::optional<std::string> lookup(const std::map<std::string, std::string>& map, const std::string& path) {
    auto it = map.find(path);
    if (it == map.end()) return std::nullopt;
    return it->second;
  }
  void remember(const std::string& path, const std::optional<std::string>& state) {
    if (state) {
      last_[path] = *state;
    } else {
      last_.erase(path);
    }
  }

  static void write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // As Syncthing does: a temporary file of its own, renamed into place.
    const std::filesystem::path target(path);
    const std::string temporary = (target.parent_path() / (".syncthing." + target.filename().string() + ".tmp")).string();
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    std::filesystem::rename(temporary, path);
  }

  void take(int from, int to, const std::string& path) {
    const std::string source = at(from, path);
    const std::string target = at(to, path);
    const auto status = std::filesystem::symlink_status(source);
    std::error_code ignored;
    if (!std::filesystem::exists(status)) {
      if (!std::filesystem::is_directory(std::filesystem::symlink_status(target))) std::filesystem::remove(target, ignored);
    } else if (std::filesystem::is_symlink(status)) {
      std::filesystem::remove_all(target, ignored);
      std::filesystem::create_directories(std::filesystem::path(target).parent_path());
      std::filesystem::create_symlink(std::filesystem::read_symlink(source), target);
    } else {
      write(target, contents(source));
    }
    const auto state = lookup(scan(sides_[from]), path);
    remember(path, state);
  }

  void conflict(const std::string& path) {
    struct stat sa {}, sb {};
    lstat(at(0, path).c_str(), &sa);
    lstat(at(1, path).c_str(), &sb);
    const bool aNewer = sa.st_mtim.tv_sec > sb.st_mtim.tv_sec ||
                        (sa.st_mtim.tv_sec == sb.st_mtim.tv_sec && sa.st_mtim.tv_nsec >= sb.st_mtim.tv_nsec);
    const int winner = aNewer ? 0 : 1;
    const int loser = 1 - winner;
    const std::string copy = conflictName(path);
    std::filesystem::rename(at(loser, path), at(loser, copy));
    take(winner, loser, path);
    // Syncthing and Dropbox share the conflict copy; Nextcloud keeps it where it arose.
    if (conflictStyle != ConflictStyle::nextcloud) take(loser, winner, copy);
  }

  std::string conflictName(const std::string& path) {
    const std::filesystem::path p(path);
    const std::string stem = p.stem().string();
    const std::string time = std::to_string(160700 + conflicts_++);
    const std::string extension = p.extension().string();
    std::string name;
    switch (conflictStyle) {
      case ConflictStyle::syncthing: name = stem + ".sync-conflict-20261219-" + time + "-PVCXD2S" + extension; break;
      case ConflictStyle::nextcloud: name = stem + " (conflicted copy 2026-12-19 " + time + ")" + extension; break;
      case ConflictStyle::dropbox: name = stem + " (host's conflicted copy 2026-12-19 " + time + ")" + extension; break;
    }
    return (p.parent_path() / name).string();
  }

  std::string sides_[2];
  std::map<std::string, std::string> last_;  // the state both sides shared at the last mirror
  int conflicts_ = 0;
};

}  // namespace vennic::test
