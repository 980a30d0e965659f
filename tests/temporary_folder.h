#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <glib.h>

namespace vennic {

// A fresh folder below the temporary directory, e.g. makeTemporaryFolder("vennic-sync").
inline std::string makeTemporaryFolder(const std::string& prefix) {
  std::string pattern = std::string(g_get_tmp_dir()) + "/" + prefix + "-XXXXXX";
  const char* made = g_mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

// Removes a folder and everything below it; a missing folder is fine.
inline void removeTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace vennic
