/*
 * Turns GLib's wall-clock microseconds into a Date; 1,500,000 becomes 1.5 Unix seconds.
 */
#include "platform/date.h"

#include <glib.h>

namespace vennic {

Date Date::now() {
  return fromUnix(static_cast<double>(g_get_real_time()) / 1e6);
}

}  // namespace vennic
