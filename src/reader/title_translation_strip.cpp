/*
 * Builds the widgets once, then refills them from the queue's strip() whenever the queue signals a
 * change. Control goes the other way: mapping, unmapping and the button call appear(), disappear()
 * and retry() on the queue. The widgets keep no state of their own to be reconciled with it.
 */
#include "reader/title_translation_strip.h"

#include "library/localization.h"
#include "widgets/typography.h"

namespace vennic {

TitleTranslationStrip::TitleTranslationStrip(TitleTranslationQueue& queue)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), queue_(queue) {
  add_css_class("title-translation-strip");
  spinner_.set_size_request(16, 16);
  caption_.add_css_class("dim-label");
  caption_.set_wrap(true);
  caption_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  caption_.set_lines(2);
  caption_.set_ellipsize(Pango::EllipsizeMode::END);
  caption_.set_xalign(0);
  // Takes up the spare width, which pushes the button to the far end of the row.
  spacer_.set_hexpand(true);
  retry_.set_child(retryLabel_);
  retry_.signal_clicked().connect([this] { queue_.retry(); });
  row_.set_margin_start(16);
  row_.set_margin_end(16);
  row_.set_margin_bottom(8);
  row_.append(spinner_);
  row_.append(caption_);
  row_.append(spacer_);
  row_.append(retry_);
  content_.append(separator_);
  content_.append(row_);
  append(content_);

  signal_map().connect([this] { queue_.appear(); });
  signal_unmap().connect([this] { queue_.disappear(); });
  changed_ = queue_.signalChanged().connect([this] { refresh(); });
  // The signal comes only with the next change, so the present state is drawn here.
  refresh();
}

// The queue outlives the strip and would otherwise call refresh() on a destroyed widget.
TitleTranslationStrip::~TitleTranslationStrip() { changed_.disconnect(); }

void TitleTranslationStrip::refresh() {
  const TitleTranslationQueue::Strip strip = queue_.strip();
  const auto font = Typography::font(nullptr, Typography::kCaptionSize);
  const std::string language = queue_.settings().localeIdentifier();
  retryLabel_.set_text(L("重试"));  // also while hidden: the button always has its name
  Typography::apply(retryLabel_, font, language);
  content_.set_visible(strip.shown);
  if (!strip.shown) return;
  spinner_.set_visible(strip.spinner);
  spinner_.set_spinning(strip.spinner);
  // The count signals often, so an unchanged text is not set again.
  if (caption_.get_text().raw() != strip.caption) caption_.set_text(strip.caption);
  Typography::apply(caption_, font, language);
  retry_.set_visible(strip.retry);
}

}  // namespace vennic
