/*
 * Follows the window a list is in and turns its active state and focus widget into one yes-or-no
 * report. watchWindow() connects to the window anew whenever the list's root changes; a change of
 * either property runs reportFocus(), which gives both facts to rule_ and passes on a value only
 * when the rule returns one.
 */
#include "widgets/mac_list_focus_observer.h"

#include <sigc++/adaptors/track_obj.h>

namespace vennic {

MacListFocusObserver::MacListFocusObserver(Gtk::Widget& list) : list_(list) {
  list_.add_css_class(kListClass);
  rootChanged_ = list_.property_root().signal_changed().connect(
      sigc::mem_fun(*this, &MacListFocusObserver::watchWindow));
  watchWindow();
}

MacListFocusObserver::~MacListFocusObserver() {
  rootChanged_.disconnect();
  activeChanged_.disconnect();
  focusChanged_.disconnect();
  list_.remove_css_class(kListClass);
}

void MacListFocusObserver::setOnChange(std::function<void(bool)> onChange) {
  onChange_ = std::move(onChange);
}

void MacListFocusObserver::watchWindow() {
  // The old connections go before the window is looked up, so a list taken out of its window no
  // longer reacts to that window.
  activeChanged_.disconnect();
  focusChanged_.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(list_.get_root());
  if (window == nullptr) {
    return;
  }
  activeChanged_ = window->property_is_active().signal_changed().connect(
      sigc::mem_fun(*this, &MacListFocusObserver::reportFocus));
  focusChanged_ = window->property_focus_widget().signal_changed().connect(
      sigc::mem_fun(*this, &MacListFocusObserver::reportFocus));
  // The window's current state is the first one to tell.
  Glib::signal_idle().connect_once(sigc::track_obj([this] { reportFocus(); }, *this));
}

void MacListFocusObserver::reportFocus() {
  auto* window = dynamic_cast<Gtk::Window*>(list_.get_root());
  if (window == nullptr) {
    return;
  }
  const Gtk::Widget* focus = window->get_focus();
  // The focus often sits on a child of the list, such as a row, so descendants count as well as
  // the list itself.
  const bool inList = focus != nullptr && (focus == &list_ || focus->is_ancestor(list_));
  const std::optional<bool> changed = rule_.report(window->is_active(), inList);
  if (!changed) {
    return;
  }
  // Copied into the callback, which therefore reports the state found now even if the focus moves
  // before it runs.
  const bool focused = *changed;
  // track_obj ties the callback to this observer: if the observer is destroyed first, the callback
  // is dropped and does not touch it.
  Glib::signal_idle().connect_once(sigc::track_obj(
      [this, focused] {
        if (onChange_) {
          onChange_(focused);
        }
      },
      *this));
}

}  // namespace vennic
