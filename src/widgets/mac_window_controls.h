#pragma once

#include <gtkmm.h>

namespace vennic {

// The window's own buttons for one side of the desktop's button layout, shown inside a column
// header because the main window has no title strip. GTK draws, sizes and spaces the buttons and
// follows the desktop's layout (gtk-decoration-layout, never forced here): the start controls show
// what the layout puts before the colon, the end controls what it puts after it, and either may be
// empty. Every button is GTK's own: close closes, minimise minimises and maximise maximises, as in
// every window of the desktop (full screen is the window's F11).
//
// The controls show while the header that holds them carries their side (WindowButtonPlacement
// decides which one does) and the layout puts at least one button on that side.
class MacWindowControls : public Gtk::WindowControls {
 public:
  explicit MacWindowControls(Gtk::PackType side = Gtk::PackType::START);

  // Whether the header holding the controls carries their side now.
  void setCarried(bool carried);
  bool carried() const { return carried_; }

 private:
  void updateVisible();

  bool carried_ = true;
};

}  // namespace vennic
