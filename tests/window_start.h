#pragma once

// Starts the toolkit for a GUI test as the application does: GTK and its C++ wrappers,
// libadwaita (the appearance) and the shell's style sheet with its drawn symbols.

#include <adwaita.h>
#include <gdkmm/display.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "widgets/widget_style.h"

namespace vennic::test {

inline void startWindows() {
  gtk_init();
  Gtk::init_gtkmm_internals();
  adw_init();
  WidgetStyle::install(Gdk::Display::get_default());
}

}  // namespace vennic::test
