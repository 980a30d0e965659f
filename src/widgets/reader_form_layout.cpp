/*
 * Builds a scrolling form page from nested widgets: the scrolled window holds a libadwaita clamp,
 * which holds the box of sections. append() and clear() touch only that box.
 */
#include "widgets/reader_form_layout.h"

#include <adwaita.h>

#include "widgets/reader_form_section.h"

namespace vennic {

ReaderFormLayout::ReaderFormLayout()
    : content_(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 24)) {
  set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  set_propagate_natural_height(false);
  add_css_class("reader-form");
  content_->set_margin_start(kHorizontalMargin);
  content_->set_margin_end(kHorizontalMargin);
  content_->set_margin_top(20);
  content_->set_margin_bottom(24);
  // GTK has no maximum width for a widget; the clamp gives the form its cap and centres it.
  GtkWidget* clamp = adw_clamp_new();
  adw_clamp_set_maximum_size(ADW_CLAMP(clamp), kMaximumWidth);
  // A threshold equal to the maximum makes the form follow the available width up to 620, then
  // stop. The margins count inside it, leaving 588 for the sections at full width.
  adw_clamp_set_tightening_threshold(ADW_CLAMP(clamp), kMaximumWidth);
  adw_clamp_set_child(ADW_CLAMP(clamp), GTK_WIDGET(content_->gobj()));
  gtk_scrolled_window_set_child(gobj(), clamp);
}

void ReaderFormLayout::append(ReaderFormSection& section) { content_->append(section); }

void ReaderFormLayout::clear() {
  while (auto* child = content_->get_first_child()) content_->remove(*child);
}

}  // namespace vennic
