#include <gtest/gtest.h>

#include <glib.h>

#include <string>

namespace vennic {
namespace {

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

}  // namespace
}  // namespace vennic
