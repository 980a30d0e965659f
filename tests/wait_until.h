#pragma once

#include <chrono>
#include <functional>

#include <glib.h>

namespace vennic {

// Runs the main loop until `done` holds, or `limit` has passed (false then). The limit is a guard
// against a hang, never a measurement: give it room.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A tick bounds each blocking iteration, so conditions outside the loop (a process that ended)
  // are looked at again soon.
  const guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool met = done();
  while (!met && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    met = done();
  }
  g_source_remove(tick);
  return met;
}

}  // namespace vennic
