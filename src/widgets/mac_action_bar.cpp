/*
 * Builds a row above a divider, the row holding the start side's window buttons, the content box
 * and the end side's buttons in that order. append() and appendButton() both place widgets in the
 * content box, so the window buttons keep the outer places whatever is added later.
 */
#include "widgets/mac_action_bar.h"

#include "widgets/help_text.h"

namespace vennic {

MacActionBar::MacActionBar(int leadingInset) : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
  add_css_class("mac-action-bar");
  set_hexpand(true);
  set_valign(Gtk::Align::START);

  row_.add_css_class("mac-action-row");
  row_.set_size_request(-1, kRowHeight);
  row_.set_halign(Gtk::Align::FILL);
  row_.set_hexpand(true);
  row_.set_margin_end(kTrailingPadding);
  setLeadingInset(leadingInset);
  // The content takes the row's free width, so the end side's buttons sit at its far end whatever
  // the content holds.
  content_.add_css_class("mac-action-content");
  content_.set_hexpand(true);
  row_.append(startControls_);
  row_.append(content_);
  row_.append(endControls_);
  showWindowButtons({});
  // The qualified call matters: this class's own append() would put the row into content_, which
  // itself sits inside the row.
  Gtk::Box::append(row_);
  Gtk::Box::append(divider_);
}

// The margin is on the whole row, so the start side's window buttons move along with the content.
void MacActionBar::setLeadingInset(int leadingInset) { row_.set_margin_start(leadingInset); }

void MacActionBar::append(Gtk::Widget& item) {
  item.set_valign(Gtk::Align::CENTER);
  // A menu button is tested for separately because Gtk::MenuButton does not derive from
  // Gtk::Button. Other widgets are centred but get no button style.
  if (dynamic_cast<Gtk::Button*>(&item) != nullptr || dynamic_cast<Gtk::MenuButton*>(&item) != nullptr) {
    item.add_css_class("mac-action-button");
  }
  content_.append(item);
}

void MacActionBar::showWindowButtons(WindowButtonSides sides) {
  startControls_.setCarried(sides.start);
  endControls_.setCarried(sides.end);
}

Gtk::Button& MacActionBar::appendButton(const Glib::ustring& iconName, const Glib::ustring& tooltip,
                                        const Glib::ustring& actionName) {
  // A managed button belongs to its parent, so the returned reference is good only while the
  // button stays in the bar.
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_icon_name(iconName);
  // Icon-only buttons still need a name for screen readers.
  setHelpText(*button, tooltip);
  // Without an action name the button does nothing until the caller connects to the returned
  // reference.
  if (!actionName.empty()) {
    button->set_action_name(actionName);
  }
  append(*button);
  return *button;
}

}  // namespace vennic
