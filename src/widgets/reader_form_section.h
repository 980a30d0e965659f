#pragma once

#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/listboxrow.h>

namespace vennic {

// One titled section of a ReaderFormLayout: a small secondary header that keeps the title's
// letter case ("iCloud 同步" is never upper-cased), above a boxed list of rows. The title is shown
// unchanged: callers localise it beforehand. An empty title shows no header.
class ReaderFormSection : public Gtk::Box {
 public:
  explicit ReaderFormSection(const std::string& title);

  const std::string& title() const { return title_; }

  // Appends `content` as one row and returns the row, for showing and hiding it.
  Gtk::ListBoxRow& addRow(Gtk::Widget& content);
  // A row of a leading label and a trailing control, which the label names for screen readers.
  Gtk::ListBoxRow& addLabeledRow(const std::string& label, Gtk::Widget& control);
  // A caption: small, secondary, wrapped text.
  Gtk::ListBoxRow& addCaption(const std::string& text, bool selectable = false);

  // Rows in their order, for tests and for the window that shows and hides them.
  std::vector<Gtk::ListBoxRow*> rows();
  std::vector<Gtk::ListBoxRow*> visibleRows();

  // The small, secondary caption look, for labels inside rows.
  static void styleCaption(Gtk::Label& label);

 private:
  std::string title_;
  Gtk::Label header_;
  Gtk::ListBox list_;
};

}  // namespace vennic
