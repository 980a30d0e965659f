/*
 * Builds one group of a form, an optional title above a list box. addLabeledRow() and addCaption()
 * make their content and pass it to addRow(), which wraps it in a list row. rows() reads the rows
 * back from the list box, so no second record has to be kept in step.
 */
#include "widgets/reader_form_section.h"

namespace vennic {

ReaderFormSection::ReaderFormSection(const std::string& title)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), title_(title), header_(title) {
  header_.set_xalign(0);
  header_.set_margin_start(4);
  header_.add_css_class("reader-form-section-title");
  header_.add_css_class("dim-label");
  // Pango never changes a text's case, so the title keeps the case it was given. A section
  // without a title is a group of rows only.
  header_.set_visible(!title.empty());
  list_.set_selection_mode(Gtk::SelectionMode::NONE);
  list_.add_css_class("boxed-list");
  append(header_);
  append(list_);
}

Gtk::ListBoxRow& ReaderFormSection::addRow(Gtk::Widget& content) {
  auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
  // The row itself takes neither activation nor focus; those are left to the widgets inside it.
  row->set_activatable(false);
  row->set_focusable(false);
  row->add_css_class("reader-form-row");
  // These replace any margins the caller had set on the content.
  content.set_margin_start(12);
  content.set_margin_end(12);
  content.set_margin_top(8);
  content.set_margin_bottom(8);
  row->set_child(content);
  list_.append(*row);
  return *row;
}

Gtk::ListBoxRow& ReaderFormSection::addLabeledRow(const std::string& label, Gtk::Widget& control) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  auto* text = Gtk::make_managed<Gtk::Label>(label);
  text->set_xalign(0);
  // The label takes the spare width, which pushes the control to the trailing edge.
  text->set_hexpand(true);
  text->set_wrap(true);
  control.set_valign(Gtk::Align::CENTER);
  control.set_halign(Gtk::Align::END);
  // Screen readers name the control after its row.
  gtk_accessible_update_relation(GTK_ACCESSIBLE(control.gobj()), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                 text->gobj(), nullptr, -1);
  box->append(*text);
  box->append(control);
  return addRow(*box);
}

Gtk::ListBoxRow& ReaderFormSection::addCaption(const std::string& text, bool selectable) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_wrap(true);
  // Breaks inside a word when it alone is wider than the line, as a long address can be.
  label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  label->set_selectable(selectable);
  styleCaption(*label);
  return addRow(*label);
}

void ReaderFormSection::styleCaption(Gtk::Label& label) {
  label.add_css_class("caption");
  label.add_css_class("dim-label");
}

std::vector<Gtk::ListBoxRow*> ReaderFormSection::rows() {
  std::vector<Gtk::ListBoxRow*> result;
  for (auto* child = list_.get_first_child(); child; child = child->get_next_sibling()) {
    // A list box may also have children that are not rows, such as headers; the cast skips them.
    if (auto* row = dynamic_cast<Gtk::ListBoxRow*>(child)) result.push_back(row);
  }
  return result;
}

std::vector<Gtk::ListBoxRow*> ReaderFormSection::visibleRows() {
  std::vector<Gtk::ListBoxRow*> result;
  for (auto* row : rows()) {
    // Tests the row's own flag, so a shown row counts even while its window is hidden.
    if (row->get_visible()) result.push_back(row);
  }
  return result;
}

}  // namespace vennic
