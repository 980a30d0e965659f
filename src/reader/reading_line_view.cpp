/*
 * Builds the reading line's widgets once and from then on only updates them. The constructor
 * connects refresh() to the model's change signal and calls it for the first fill. Each refresh
 * takes one ReadingLine from the translation and derives texts and visibility from it, so the view
 * keeps no translation state of its own. A click on the button only calls startTranslation(); the
 * line itself changes when the model next signals.
 */
#include "reader/reading_line_view.h"

#include <pangomm/attrlist.h>

#include "library/localization.h"
#include "widgets/typography.h"

namespace vennic {
namespace {

// The failure text: GNOME's orange, readable on the light and the dark paper alike.
constexpr guint16 kOrange[3] = {0xe6e6, 0x6161, 0x0000};

// Shows `text` in caption size, marked with the interface language.
void setCaption(Gtk::Label& label, const std::string& text, std::string_view language) {
  // Runs on every model change, so text that is already shown is not set again.
  if (label.get_text().raw() != text) label.set_text(text);
  Typography::apply(label, Typography::font(nullptr, Typography::kCaptionSize), language);
}

}  // namespace

ReadingLineView::ReadingLineView(ReaderScreenModel& model) : Gtk::Box(Gtk::Orientation::VERTICAL, 6), model_(model) {
  add_css_class("reading-line");
  set_hexpand(true);

  status_.add_css_class("dim-label");
  status_.set_xalign(0);
  status_.set_ellipsize(Pango::EllipsizeMode::END);
  // Takes the row's free width and so pushes the spinner and the button to its end.
  spacer_.set_hexpand(true);
  spinner_.set_size_request(16, 16);
  button_.set_child(buttonLabel_);
  button_.add_css_class("flat");
  button_.signal_clicked().connect([this] { model_.translation().startTranslation(); });
  row_.set_valign(Gtk::Align::CENTER);
  row_.append(status_);
  row_.append(spacer_);
  row_.append(spinner_);
  row_.append(button_);
  append(row_);

  problem_.set_selectable(true);
  problem_.set_wrap(true);
  problem_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  problem_.set_xalign(0);
  problem_.set_focusable(false);  // selectable by the pointer without taking the keyboard from the page
  append(problem_);

  shortNote_.add_css_class("dim-label");
  shortNote_.set_wrap(true);
  shortNote_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  shortNote_.set_xalign(0);
  append(shortNote_);

  changed_ = model_.signalChanged().connect([this] { refresh(); });
  refresh();
}

// The model outlives this view and its signal would otherwise still call the lambda holding
// `this`.
ReadingLineView::~ReadingLineView() { changed_.disconnect(); }

void ReadingLineView::refresh() {
  const ArticleTranslation::ReadingLine line = model_.translation().readingLine();
  const std::string language = model_.settings().localeIdentifier();
  setCaption(status_, line.status, language);
  spinner_.set_visible(line.spinner);
  spinner_.set_spinning(line.spinner);
  button_.set_visible(line.button.has_value());
  // Also while hidden: the button always has its name.
  setCaption(buttonLabel_, line.button.value_or(L("翻译为中文")), language);
  problem_.set_visible(line.problem.has_value());
  if (line.problem) {
    setCaption(problem_, *line.problem, language);
    // Read after setCaption(), so that the colour joins the attributes the label has by then
    // instead of replacing them.
    Pango::AttrList attributes = problem_.get_attributes();
    auto orange = Pango::Attribute::create_attr_foreground(kOrange[0], kOrange[1], kOrange[2]);
    attributes.insert(orange);
    problem_.set_attributes(attributes);
  }
  shortNote_.set_visible(line.shortNote.has_value());
  if (line.shortNote) setCaption(shortNote_, *line.shortNote, language);
}

}  // namespace vennic
