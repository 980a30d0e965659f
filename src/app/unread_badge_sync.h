#pragma once

#include <gio/gio.h>

#include <string>

namespace vennic {

// The unread count on the launcher icon, through the LauncherEntry D-Bus signal that docks and
// panels (KDE, Ubuntu Dock, Dash-to-Dock) listen to. Shells match the signal to the application by
// its desktop file.
class UnreadBadgeSync {
 public:
  static constexpr const char* kAppUri = "application://app.vennic.Vennic.desktop";
  static constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
  static constexpr const char* kObjectPath = "/app/vennic/Vennic/LauncherEntry";

  // The label the badge shows: the count in plain decimal digits, none for 0.
  static std::string label(long count);
  // The "Update" signal's parameters: (app URI, {"count": int64, "count-visible": bool}), a
  // floating reference. A count of 0 hides the badge.
  static GVariant* parameters(long count);

  // Sends the signal on `connection`; a missing connection (no session bus) sends nothing.
  static void emit(GDBusConnection* connection, long count);
};

}  // namespace vennic
