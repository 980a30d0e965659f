#pragma once

#include <string>
#include <string_view>

#include <gtkmm/label.h>
#include <pangomm/fontdescription.h>
#include <pangomm/layout.h>

namespace vennic {

// The font lists and sizes of the windows. Sizes are pixels (Pango absolute sizes): one design
// point is one logical pixel, and points would draw a third too large at 96 dpi. Every list ends in
// its generic family; the CJK families come before the Latin fallback so that Chinese text gets the
// Simplified forms and Latin text in the serif list still draws with serifs.
class Typography {
 public:
  Typography() = delete;

  // The design's Songti SC where it exists, else Noto Serif CJK SC, whose Latin glyphs are serif.
  static constexpr const char* kSerifFamilies = "Songti SC, Noto Serif CJK SC, DejaVu Serif, serif";

  static constexpr int kCaptionSize = 10;   // feed lines, dates, counts, secondary lines
  static constexpr int kBodySize = 13;      // list titles
  static constexpr int kHeadlineSize = 13;  // column titles, semibold
  static constexpr int kBrandSize = 16;     // the brand in the sidebar header, semibold serif

  // A font of `families` (none: the interface font) at `pixels`.
  static Pango::FontDescription font(const char* families, int pixels,
                                     Pango::Weight weight = Pango::Weight::NORMAL);

  // The language of a text shown in the interface: "zh-Hans" for text with Han ideographs (a
  // subscription's or an article's own title), so that it takes the Simplified forms whatever the
  // interface language; else the interface language.
  static std::string languageOfText(std::string_view text, std::string_view interfaceLanguage);

  // Sets a label's font (as an attribute that survives set_text()) and marks the language of its
  // text (TextLanguage).
  static void apply(Gtk::Label& label, const Pango::FontDescription& font, std::string_view language);
  // Marks the language of a label's text and keeps its font.
  static void setLanguage(Gtk::Label& label, std::string_view language);
  // Sets a layout's font and the language of its text.
  static void apply(Pango::Layout& layout, const Pango::FontDescription& font, std::string_view language);
};

}  // namespace vennic
