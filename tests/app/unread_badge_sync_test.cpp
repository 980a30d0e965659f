/*
 * Tests the unread count sent to docks, first as data and then over a real bus. The first test
 * compares the label and the printed signal parameters for chosen counts. The second sends one
 * signal from the shared session connection and waits on the main loop until a separate listening
 * connection has received it.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include "app/unread_badge_sync.h"

namespace vennic {
namespace {

std::string printed(long count) {
  // A newly built GVariant may be floating; sinking it gives this function a reference of its own
  // to drop below.
  GVariant* parameters = g_variant_ref_sink(UnreadBadgeSync::parameters(count));
  // TRUE prints type annotations, so a count of another integer type would fail the comparison.
  gchar* text = g_variant_print(parameters, TRUE);
  std::string result(text);
  g_free(text);
  g_variant_unref(parameters);
  return result;
}

TEST(UnreadBadgeSync, CountsShowInPlainDigitsAndZeroHidesTheBadge) {
  EXPECT_EQ(UnreadBadgeSync::label(0), "");
  EXPECT_EQ(UnreadBadgeSync::label(1), "1");
  EXPECT_EQ(UnreadBadgeSync::label(250), "250");
  EXPECT_EQ(UnreadBadgeSync::label(1234), "1234");

  EXPECT_EQ(printed(0),
            "('application://app.vennic.Vennic.desktop', "
            "{'count': <int64 0>, 'count-visible': <false>})");
  EXPECT_EQ(printed(1234),
            "('application://app.vennic.Vennic.desktop', "
            "{'count': <int64 1234>, 'count-visible': <true>})");
}

TEST(UnreadBadgeSync, TheSignalReachesTheSessionBus) {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address) GTEST_SKIP() << "no session bus";
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  // A private connection of its own, since g_bus_get_sync() returns one shared by the process. The
  // signal must thus travel through the bus to arrive.
  GDBusConnection* listener = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(listener, nullptr);
  std::string received;
  guint id = g_dbus_connection_signal_subscribe(
      listener, nullptr, UnreadBadgeSync::kInterface, "Update", nullptr, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
         GVariant* parameters, gpointer data) {
        // Values inside a variant are printed with their type even without annotations, hence
        // "int64 3" in the check below.
        gchar* text = g_variant_print(parameters, FALSE);
        *static_cast<std::string*>(data) = text;
        g_free(text);
      },
      &received, nullptr);
  // Make sure the match rule is in place before the signal goes out.
  g_dbus_connection_call_sync(listener, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                              G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  // A count other than zero, so the text looked for can't come from a hidden badge.
  UnreadBadgeSync::emit(bus, 3);
  // The message is only queued by the emit; flushing waits until it has been written to the bus.
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  bool timedOut = false;
  guint timeout = g_timeout_add(
      5000, [](gpointer data) { *static_cast<bool*>(data) = true; return G_SOURCE_REMOVE; },
      &timedOut);
  while (received.empty() && !timedOut) g_main_context_iteration(nullptr, TRUE);
  // After a timeout the source has already removed itself, and removing it a second time would
  // draw a GLib warning.
  if (!timedOut) g_source_remove(timeout);
  EXPECT_NE(received.find("'count': <int64 3>"), std::string::npos) << received;
  g_dbus_connection_signal_unsubscribe(listener, id);
  g_object_unref(listener);
  g_object_unref(bus);
}

}  // namespace
}  // namespace vennic
