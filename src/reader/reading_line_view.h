#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <sigc++/connection.h>

#include "reader/reader_screen_model.h"

namespace vennic {

// The reading line above the article page: the status row (the status in caption size and dim, a
// spacer, then a small spinner while a translation runs or the flat translate-or-retry button),
// the failure text in orange, selectable, and the note on short content. It shows what the
// article's translation decides and forwards the button to it; it redraws on every change of the
// screen's model, which must outlive it. Main thread only.
class ReadingLineView : public Gtk::Box {
 public:
  explicit ReadingLineView(ReaderScreenModel& model);
  ~ReadingLineView() override;
  ReadingLineView(const ReadingLineView&) = delete;
  ReadingLineView& operator=(const ReadingLineView&) = delete;

  // What tests look at and press.
  Gtk::Label& status() { return status_; }
  Gtk::Spinner& spinner() { return spinner_; }
  Gtk::Button& button() { return button_; }
  Gtk::Label& problem() { return problem_; }
  Gtk::Label& shortNote() { return shortNote_; }

 private:
  void refresh();

  ReaderScreenModel& model_;
  Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Label status_;
  Gtk::Box spacer_;
  Gtk::Spinner spinner_;
  Gtk::Button button_;
  Gtk::Label buttonLabel_;
  Gtk::Label problem_;
  Gtk::Label shortNote_;
  sigc::connection changed_;
};

}  // namespace vennic
