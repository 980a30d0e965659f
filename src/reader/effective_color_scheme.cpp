/*
 * Turns the style manager's "dark" property into a ColorScheme, rereading it at each notification
 * so that listeners receive what current() would return.
 */
#include "reader/effective_color_scheme.h"

namespace vennic {

EffectiveColorScheme::EffectiveColorScheme() : manager_(adw_style_manager_get_default()) {
  g_signal_connect(manager_, "notify::dark", G_CALLBACK(onDark), this);
}

// The handler holds a bare `this`, so it must be gone before the object is.
EffectiveColorScheme::~EffectiveColorScheme() { g_signal_handlers_disconnect_by_data(manager_, this); }

ColorScheme EffectiveColorScheme::current() const {
  return adw_style_manager_get_dark(manager_) ? ColorScheme::dark : ColorScheme::light;
}

void EffectiveColorScheme::onDark(GObject*, GParamSpec*, gpointer self) {
  auto* scheme = static_cast<EffectiveColorScheme*>(self);
  scheme->changed_.emit(scheme->current());
}

}  // namespace vennic
