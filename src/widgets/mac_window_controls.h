#pragma once

#include <gtkmm.h>

namespace vennic {

// The window's own close, minimise and zoom buttons, shown inside a column header because the
// main window has no title strip. GTK draws, sizes and spaces the buttons (as large as the theme
// makes them); the layout is forced to close, minimise, zoom at the leading edge whatever the
// desktop's button layout says.
//
// Zoom toggles full screen; with Alt held it toggles maximised instead. That comes from an action
// group "window" inserted on these controls only, whose "toggle-maximized" stands in for GTK's.
// The header around the controls is a Gtk::WindowHandle whose double-click must keep GTK's own
// maximise, so the group must never be inserted higher up. Close and minimise stay GTK's.
class MacWindowControls : public Gtk::WindowControls {
 public:
  static constexpr const char* kLayout = "close,minimize,maximize:";

  enum class ZoomAction { toggleFullScreen, toggleMaximized };

  // Alt, alone or with other modifiers, asks for the window to be maximised.
  static ZoomAction zoomActionFor(Gdk::ModifierType modifiers);

  MacWindowControls();

  // What the zoom button does to the window holding the controls; nothing when there is none.
  void zoom(Gdk::ModifierType modifiers);

  // Emitted by every zoom that has a window to act on, before it acts.
  sigc::signal<void(ZoomAction)> signalZoom;

 private:
  Gdk::ModifierType keyboardModifiers() const;
};

}  // namespace vennic
