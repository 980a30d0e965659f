#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <sigc++/connection.h>

#include "reader/title_translation_queue.h"

namespace vennic {

// The title queue's strip under the article list: a separator, then a row of a small spinner while
// a run is under way, the titles left or the failure (caption size, dim, two lines at most), a
// spacer, and "重试" while no run is under way and titles are left. It takes no room while there is
// nothing to show.
//
// The strip itself never hides, only its content does: it is mapped exactly while the slot that
// holds it is on screen, and its mapping and unmapping are the queue's appearance and
// disappearance, so a strip with nothing to show neither stops nor restarts the queue. The queue
// must outlive the strip. Main thread only.
class TitleTranslationStrip : public Gtk::Box {
 public:
  explicit TitleTranslationStrip(TitleTranslationQueue& queue);
  ~TitleTranslationStrip() override;
  TitleTranslationStrip(const TitleTranslationStrip&) = delete;
  TitleTranslationStrip& operator=(const TitleTranslationStrip&) = delete;

  TitleTranslationQueue& queue() { return queue_; }

  // What tests look at and press.
  Gtk::Box& content() { return content_; }
  Gtk::Spinner& spinner() { return spinner_; }
  Gtk::Label& caption() { return caption_; }
  Gtk::Button& retry() { return retry_; }

 private:
  void refresh();

  TitleTranslationQueue& queue_;
  Gtk::Box content_{Gtk::Orientation::VERTICAL, 6};
  Gtk::Separator separator_{Gtk::Orientation::HORIZONTAL};
  Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Spinner spinner_;
  Gtk::Label caption_;
  Gtk::Box spacer_;
  Gtk::Button retry_;
  Gtk::Label retryLabel_;
  sigc::connection changed_;
};

}  // namespace vennic
