#include <gtest/gtest.h>

#include <gio/gdesktopappinfo.h>
#include <glib.h>

#include <string>
#include <vector>

#include "app/vennic_app.h"
#include "temporary_folder.h"

namespace vennic {
namespace {

// Runs a program to its end; true when it exits 0. Its output goes to `output`.
bool run(std::vector<std::string> arguments, std::string& output) {
  std::vector<gchar*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  bool spawned = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
                              &status, &error);
  output = spawned ? std::string(out) + err : std::string(error->message);
  g_clear_error(&error);
  g_free(out);
  g_free(err);
  return spawned && g_spawn_check_wait_status(status, nullptr);
}

TEST(DesktopFile, PassesTheValidator) {
  std::string path = std::string(VENNIC_SOURCE_DIR) + "/resources/app.vennic.Vennic.desktop";
  gchar* argv[] = {const_cast<gchar*>("desktop-file-validate"), path.data(), nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                           &err, &status, &error))
      << (error ? error->message : "");
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << out << err;
  g_free(out);
  g_free(err);

  // Shells match windows and badges through the file's name and its icon.
  GKeyFile* file = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr));
  gchar* icon = g_key_file_get_string(file, "Desktop Entry", "Icon", nullptr);
  EXPECT_STREQ(icon, "app.vennic.Vennic");
  g_free(icon);
  g_key_file_free(file);
}

TEST(DesktopFile, TheInstalledEntryStartsTheInstalledProgram) {
  // A prefix with a space, as a home folder may have one.
  std::string root = makeTemporaryFolder("vennic-install");
  std::string prefix = root + "/my home/.local";
  std::string output;
  ASSERT_TRUE(run({"cmake", "--install", VENNIC_BINARY_DIR, "--prefix", prefix}, output)) << output;

  std::string entry = prefix + "/share/applications/app.vennic.Vennic.desktop";
  ASSERT_TRUE(run({"desktop-file-validate", entry}, output)) << output;
  // GIO reads the entry as launchers do, and refuses it when TryExec names no program.
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
  ASSERT_NE(info, nullptr) << "TryExec does not name an installed program";
  // Launching unquotes Exec as a shell would.
  const char* commandLine = g_app_info_get_commandline(G_APP_INFO(info));
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(commandLine, nullptr, &argv, nullptr)) << commandLine;
  std::string executable = argv[0];
  g_strfreev(argv);
  EXPECT_EQ(executable, prefix + "/bin/vennic") << "Exec starts the installed program";
  EXPECT_TRUE(g_file_test(executable.c_str(), G_FILE_TEST_IS_EXECUTABLE));
  // Docks tie the window to the entry through WM_CLASS, which is the program name.
  EXPECT_STREQ(g_desktop_app_info_get_startup_wm_class(info), VennicApp::kApplicationId);
  g_object_unref(info);
  EXPECT_TRUE(g_file_test((prefix + "/share/icons/hicolor/scalable/apps/app.vennic.Vennic.svg").c_str(),
                          G_FILE_TEST_IS_REGULAR));
  removeTree(root);
}

}  // namespace
}  // namespace vennic
