/*
 * Copies the address into a null-terminated string for GIO, launches it and drops any error.
 */
#include "platform/uri_launcher.h"

#include <gio/gio.h>

#include <string>

namespace vennic {

void UriLauncher::open(std::string_view uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(std::string(uri).c_str(), nullptr, &error)) g_clear_error(&error);
}

}  // namespace vennic
