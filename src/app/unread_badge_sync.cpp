#include "app/unread_badge_sync.h"

namespace vennic {

std::string UnreadBadgeSync::label(long count) {
  return count >= 1 ? std::to_string(count) : std::string();
}

GVariant* UnreadBadgeSync::parameters(long count) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count",
                        g_variant_new_int64(count >= 1 ? count : 0));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count >= 1));
  return g_variant_new("(sa{sv})", kAppUri, &properties);
}

void UnreadBadgeSync::emit(GDBusConnection* connection, long count) {
  GVariant* params = g_variant_ref_sink(parameters(count));
  if (connection) {
    // Nobody listening is the normal case on many desktops; the error says nothing useful then.
    g_dbus_connection_emit_signal(connection, nullptr, kObjectPath, kInterface, "Update", params,
                                  nullptr);
  }
  g_variant_unref(params);
}

}  // namespace vennic
