/*
 * Stacks a header bar, inside a window handle, above expanding content; place() builds the column
 * once, and setHeader() later changes only the handle's child.
 */
#include "widgets/reader_column_header.h"

#include "widgets/mac_action_bar.h"

namespace vennic {

ReaderColumnHeader::ReaderColumnHeader() : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
  set_hexpand(true);
  set_vexpand(true);
}

ReaderColumnHeader::ReaderColumnHeader(MacActionBar& header, Gtk::Widget& content) : ReaderColumnHeader() {
  place(header, content);
}

void ReaderColumnHeader::place(MacActionBar& header, Gtk::Widget& content) {
  header_ = &header;
  handle_.set_child(header);
  append(handle_);
  content.set_hexpand(true);
  content.set_vexpand(true);
  append(content);
}

// The header belongs to the caller, so it leaves the handle before the handle goes.
ReaderColumnHeader::~ReaderColumnHeader() { handle_.unset_child(); }

void ReaderColumnHeader::setHeader(MacActionBar& header) {
  if (&header == header_) return;
  handle_.unset_child();
  header_ = &header;
  handle_.set_child(header);
}

}  // namespace vennic
