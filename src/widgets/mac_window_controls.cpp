#include "widgets/mac_window_controls.h"

namespace vennic {

MacWindowControls::MacWindowControls(Gtk::PackType side) : Gtk::WindowControls(side) {
  add_css_class("mac-window-controls");
  set_valign(Gtk::Align::CENTER);
  // GTK fills the controls once they are in a window, and again whenever the layout, the window's
  // state or its decorations change; until then they are empty.
  property_empty().signal_changed().connect(sigc::mem_fun(*this, &MacWindowControls::updateVisible));
  updateVisible();
}

void MacWindowControls::setCarried(bool carried) {
  carried_ = carried;
  updateVisible();
}

void MacWindowControls::updateVisible() { set_visible(carried_ && !get_empty()); }

}  // namespace vennic
