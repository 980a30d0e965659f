#pragma once

#include <string>

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace vennic {

// The quiet "nothing here" view of a column: a large dimmed symbol, a title and a description,
// centred. It takes no clicks, so whatever lies under it (a list) still answers. Texts arrive in
// the interface language; the symbol is a name of SymbolTable.
class ContentUnavailableView : public Gtk::Box {
 public:
  ContentUnavailableView();

  void set(std::string_view symbol, const std::string& title, const std::string& description,
           std::string_view language);

  Glib::ustring title() const { return title_.get_text(); }
  Glib::ustring description() const { return description_.get_text(); }

 private:
  Gtk::Image image_;
  Gtk::Label title_;
  Gtk::Label description_;
};

}  // namespace vennic
