#pragma once

#include <memory>
#include <vector>

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include "library_window/library_window_state.h"
#include "platform/translation_service.h"
#include "reader/title_translation_queue.h"
#include "reader/title_translation_strip.h"

namespace vennic {

// The background title translator of the article list, in the slot under the list: its queue and
// its strip, handed the listed articles and the pause condition as they change. The strip's place
// in the slot gives the queue its appearance and disappearance (the list column coming on screen
// and going). The state and the slot must outlive it. Main thread only.
class TitleTranslatorSlot {
 public:
  // `translator` defaults to the program's; a given one must outlive this.
  TitleTranslatorSlot(LibraryWindowState& state, Gtk::Box& slot, TranslationService* translator = nullptr);
  ~TitleTranslatorSlot();
  TitleTranslatorSlot(const TitleTranslatorSlot&) = delete;
  TitleTranslatorSlot& operator=(const TitleTranslatorSlot&) = delete;

  TitleTranslationQueue& queue() { return queue_; }
  TitleTranslationStrip& strip() { return *strip_; }

 private:
  // The listed articles as the queue takes them: made again when the list or its articles changed,
  // handed on as they are when only what the rows show changed (a new translation).
  void handOn(bool listChanged);

  LibraryWindowState& state_;
  Gtk::Box& slot_;
  TitleTranslationQueue queue_;
  std::unique_ptr<TitleTranslationStrip> strip_;
  TitleTranslationQueue::Listing listing_;
  std::vector<sigc::connection> connections_;
};

}  // namespace vennic
