#pragma once

// The folder chooser GTK shows where no portal is in use, driven as a user would: found among the
// windows, pointed at a folder, and answered once it shows that folder.

#include <gtk/gtk.h>

#include <string>

namespace vennic::test {

// The open chooser dialog, or null.
inline GtkWidget* fileChooserDialog() {
  GListModel* windows = gtk_window_get_toplevels();
  GtkWidget* found = nullptr;
  for (guint i = 0, n = g_list_model_get_n_items(windows); i < n && !found; ++i) {
    auto* window = static_cast<GtkWidget*>(g_list_model_get_item(windows, i));
    if (GTK_IS_FILE_CHOOSER_DIALOG(window)) found = window;
    g_object_unref(window);
  }
  return found;
}

inline bool chooserIsUp(GtkWidget* chooser) {
  return chooser && gtk_widget_get_mapped(chooser) && gtk_widget_get_width(chooser) > 0;
}

// Opens `folder` in the chooser; it loads it on the main loop (see showsFolder).
inline void openInChooser(GtkWidget* chooser, const std::string& folder) {
  GFile* file = g_file_new_for_path(folder.c_str());
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), file, nullptr);
  g_object_unref(file);
}

// The chooser answers with the folder it shows, once it has loaded it.
inline bool showsFolder(GtkWidget* chooser, const std::string& folder) {
  GFile* shown = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser));
  gchar* path = shown ? g_file_get_path(shown) : nullptr;
  const bool same = path && folder == path;
  g_free(path);
  if (shown) g_object_unref(shown);
  return same;
}

// The path as the chooser gives it back: absolute, with no "..", no doubled slash.
inline std::string canonicalPath(const std::string& path) {
  gchar* canonical = g_canonicalize_filename(path.c_str(), nullptr);
  std::string result = canonical;
  g_free(canonical);
  return result;
}

}  // namespace vennic::test
