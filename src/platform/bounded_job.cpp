#include "platform/bounded_job.h"

#include <algorithm>
#include <limits>

namespace vennic::detail {

namespace {

gboolean runCallback(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void dropCallback(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void onMainContext(std::function<void()> callback) {
  // An explicit source on the global default context: from another thread g_main_context_invoke
  // could acquire an idle default context and run the callback right there.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runCallback, new std::function<void()>(std::move(callback)), dropCallback);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

unsigned onMainContextAfter(std::chrono::milliseconds limit, std::function<void()> callback) {
  const auto count = std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, std::numeric_limits<guint>::max());
  return g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(count), runCallback,
                            new std::function<void()>(std::move(callback)), dropCallback);
}

void removeMainContextSource(unsigned source) {
  if (source != 0) g_source_remove(source);
}

}  // namespace vennic::detail
