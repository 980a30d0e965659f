/*
 * Stacks an icon, a title and a description in a centred column and fills them through set(). The
 * constructor settles sizes, wrapping and style classes once; set() may be called again and again,
 * replacing the contents and applying the fonts anew, with a language worked out from each text
 * and the one passed in.
 */
#include "widgets/content_unavailable_view.h"

#include "widgets/symbol_table.h"
#include "widgets/typography.h"

namespace vennic {
namespace {

constexpr int kSymbolSize = 44;
constexpr int kTitleSize = 17;
constexpr int kMaximumTextWidth = 36;  // characters

}  // namespace

ContentUnavailableView::ContentUnavailableView() : Gtk::Box(Gtk::Orientation::VERTICAL, 8) {
  add_css_class("content-unavailable");
  set_can_target(false);
  set_halign(Gtk::Align::CENTER);
  set_valign(Gtk::Align::CENTER);
  set_margin(24);
  image_.set_pixel_size(kSymbolSize);
  image_.add_css_class("dim-label");
  image_.set_margin_bottom(4);
  for (Gtk::Label* label : {&title_, &description_}) {
    label->set_wrap(true);
    // Lines break between words where they can, and inside a word only when it does not fit a line
    // by itself.
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_justify(Gtk::Justification::CENTER);
    // Limits the natural width; without it a wrapping label would ask for the width of its whole
    // text on one line.
    label->set_max_width_chars(kMaximumTextWidth);
  }
  description_.add_css_class("dim-label");
  append(image_);
  append(title_);
  append(description_);
}

void ContentUnavailableView::set(std::string_view symbol, const std::string& title,
                                 const std::string& description, std::string_view language) {
  image_.set_from_icon_name(SymbolTable::iconName(symbol));
  // A text that is already shown is not set again, which spares the label needless work.
  if (title_.get_text().raw() != title) title_.set_text(title);
  if (description_.get_text().raw() != description) description_.set_text(description);
  // Applied even when the text stayed the same, since `language` may differ from the last call.
  Typography::apply(title_, Typography::font(nullptr, kTitleSize, Pango::Weight::BOLD),
                    Typography::languageOfText(title, language));
  Typography::apply(description_, Typography::font(nullptr, Typography::kBodySize),
                    Typography::languageOfText(description, language));
}

}  // namespace vennic
