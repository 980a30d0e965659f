#include "widgets/mac_window_controls.h"

namespace vennic {

MacWindowControls::ZoomAction MacWindowControls::zoomActionFor(Gdk::ModifierType modifiers) {
  return (modifiers & Gdk::ModifierType::ALT_MASK) == Gdk::ModifierType::ALT_MASK
             ? ZoomAction::toggleMaximized
             : ZoomAction::toggleFullScreen;
}

MacWindowControls::MacWindowControls() : Gtk::WindowControls(Gtk::PackType::START) {
  add_css_class("mac-window-controls");
  set_decoration_layout(kLayout);
  set_valign(Gtk::Align::CENTER);

  auto group = Gio::SimpleActionGroup::create();
  // The button's click has no event of its own to read modifiers from: ask the seat's keyboard.
  group->add_action("toggle-maximized", [this] { zoom(keyboardModifiers()); });
  insert_action_group("window", group);
}

Gdk::ModifierType MacWindowControls::keyboardModifiers() const {
  auto display = get_display();
  auto seat = display ? display->get_default_seat() : Glib::RefPtr<Gdk::Seat>();
  auto keyboard = seat ? seat->get_keyboard() : Glib::RefPtr<Gdk::Device>();
  return keyboard ? keyboard->get_modifier_state() : Gdk::ModifierType{};
}

void MacWindowControls::zoom(Gdk::ModifierType modifiers) {
  auto* window = dynamic_cast<Gtk::Window*>(get_root());
  if (window == nullptr) {
    return;
  }
  const ZoomAction action = zoomActionFor(modifiers);
  signalZoom.emit(action);
  if (action == ZoomAction::toggleMaximized) {
    if (window->is_maximized()) {
      window->unmaximize();
    } else {
      window->maximize();
    }
  } else if (window->is_fullscreen()) {
    window->unfullscreen();
  } else {
    window->fullscreen();
  }
}

}  // namespace vennic
