// The entry point of every test program. ctest runs each test case in a process of its own and
// many of them at once; GLib caches the user folders at first use, so each process gets fresh,
// private ones before anything reads them, and parallel tests never share a defaults or library file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <glib.h>

int main(int argc, char** argv) {
  std::string base = g_get_tmp_dir();
  std::string pattern = base + "/vennic-test-XXXXXX";
  char* home = g_mkdtemp(pattern.data());
  if (home == nullptr) return 2;
  const std::string root = home;
  g_setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), TRUE);
  g_setenv("XDG_DATA_HOME", (root + "/data").c_str(), TRUE);
  g_setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), TRUE);
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);

  testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();

  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return status;
}
