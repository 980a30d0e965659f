#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/widget.h>

namespace vennic {

// Gives a widget its help text: a one-line tooltip and the same text as its accessible LABEL, so an
// icon-only button has a name for screen readers. GTK's own tooltip wraps short Chinese texts
// ("添加订阅" shows as "添加 / 订阅") and only sets the accessible description, so the tooltip here
// is a label of its own that never wraps. Calling it again replaces the text.
void setHelpText(Gtk::Widget& widget, const Glib::ustring& text);

// The help text last given to the widget, empty when none.
Glib::ustring helpText(const Gtk::Widget& widget);

// The name screen readers give the widget (its accessible LABEL), without a tooltip.
void setAccessibleLabel(Gtk::Widget& widget, const Glib::ustring& text);

}  // namespace vennic
