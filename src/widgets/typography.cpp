/*
 * Builds the fonts and language marks for text in the windows. The label overload of apply() puts
 * the font in an attribute list and hands the language to setLanguage(); the layout overload sets
 * both on the layout itself.
 */
#include "widgets/typography.h"

#include <pangomm/attrlist.h>

#include "library/language_routing.h"
#include "widgets/text_language.h"

namespace vennic {

Pango::FontDescription Typography::font(const char* families, int pixels, Pango::Weight weight) {
  Pango::FontDescription description;
  if (families) description.set_family(families);
  // Absolute sizes are counted in 1/1024 pixel, so 13 pixels go in as 13 * 1024 = 13312.
  description.set_absolute_size(pixels * PANGO_SCALE);
  description.set_weight(weight);
  return description;
}

std::string Typography::languageOfText(std::string_view text, std::string_view interfaceLanguage) {
  if (LanguageRouting::containsHan(text)) return TextLanguage::kChinese;
  return std::string(interfaceLanguage);
}

void Typography::apply(Gtk::Label& label, const Pango::FontDescription& font, std::string_view language) {
  Pango::AttrList list;
  auto fontAttribute = Pango::Attribute::create_attr_font_desc(font);
  list.insert(fontAttribute);
  label.set_attributes(list);
  setLanguage(label, language);
}

void Typography::setLanguage(Gtk::Label& label, std::string_view language) {
  // A label that already resolves to this language, through an ancestor or the interface, gets no
  // mark of its own.
  if (TextLanguage::languageOf(label) != language) TextLanguage::mark(label, language);
}

void Typography::apply(Pango::Layout& layout, const Pango::FontDescription& font, std::string_view language) {
  layout.set_font_description(font);
  TextLanguage::apply(layout, language);
}

}  // namespace vennic
