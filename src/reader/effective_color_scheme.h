#pragma once

#include <adwaita.h>

#include <sigc++/sigc++.h>

#include "reader/color_scheme.h"

namespace vennic {

// The appearance the reader page follows: libadwaita's effective one (the theme setting applied
// to the desktop's preference), which changes with either. Needs libadwaita started (adw_init).
class EffectiveColorScheme {
 public:
  EffectiveColorScheme();
  ~EffectiveColorScheme();
  EffectiveColorScheme(const EffectiveColorScheme&) = delete;
  EffectiveColorScheme& operator=(const EffectiveColorScheme&) = delete;

  ColorScheme current() const;
  // Emitted after the effective appearance changed, with the new one.
  sigc::signal<void(ColorScheme)>& signalChanged() { return changed_; }

 private:
  static void onDark(GObject* manager, GParamSpec*, gpointer self);

  AdwStyleManager* manager_;
  sigc::signal<void(ColorScheme)> changed_;
};

}  // namespace vennic
