#pragma once

#include <gtkmm/box.h>
#include <gtkmm/windowhandle.h>

namespace vennic {

class MacActionBar;

// A column with its header bar on top: the header inside a window handle (the window has no title
// strip, so the headers move it), then the content, which takes the rest of the column. The column
// reaches the top edge of the window. Both widgets stay the caller's.
class ReaderColumnHeader : public Gtk::Box {
 public:
  ReaderColumnHeader(MacActionBar& header, Gtk::Widget& content);
  ~ReaderColumnHeader() override;

  MacActionBar& header() { return *header_; }
  // Empty, for a column whose header and content are its own members: place() them once they are made.
  ReaderColumnHeader();
  void place(MacActionBar& header, Gtk::Widget& content);
  // Swaps the header bar (the reader brings its own).
  void setHeader(MacActionBar& header);

 private:
  Gtk::WindowHandle handle_;
  MacActionBar* header_ = nullptr;
};

}  // namespace vennic
