#include "widgets/typography.h"

#include <pangomm/attrlist.h>

#include "library/language_routing.h"

namespace vennic {
namespace {

Pango::AttrList attributes(const Pango::FontDescription* font, std::string_view language) {
  Pango::AttrList list;
  if (font) {
    auto fontAttribute = Pango::Attribute::create_attr_font_desc(*font);
    list.insert(fontAttribute);
  }
  auto languageAttribute = Pango::Attribute::create_attr_language(
      Pango::Language(std::string(language)));
  list.insert(languageAttribute);
  return list;
}

}  // namespace

Pango::FontDescription Typography::font(const char* families, int pixels, Pango::Weight weight) {
  Pango::FontDescription description;
  if (families) description.set_family(families);
  description.set_absolute_size(pixels * PANGO_SCALE);
  description.set_weight(weight);
  return description;
}

std::string Typography::languageOf(std::string_view text, std::string_view interfaceLanguage) {
  if (LanguageRouting::containsHan(text)) return "zh-Hans";
  return std::string(interfaceLanguage);
}

void Typography::apply(Gtk::Label& label, const Pango::FontDescription& font, std::string_view language) {
  auto list = attributes(&font, language);
  label.set_attributes(list);
}

void Typography::setLanguage(Gtk::Label& label, std::string_view language) {
  Pango::AttrList list = label.get_attributes();
  if (!list.gobj()) {
    auto fresh = attributes(nullptr, language);
    label.set_attributes(fresh);
    return;
  }
  // Replaces an earlier language and keeps the font.
  auto languageAttribute = Pango::Attribute::create_attr_language(Pango::Language(std::string(language)));
  list.change(languageAttribute);
  label.set_attributes(list);
}

void Typography::apply(Pango::Layout& layout, const Pango::FontDescription& font, std::string_view language) {
  layout.set_font_description(font);
  auto list = attributes(nullptr, language);
  layout.set_attributes(list);
}

}  // namespace vennic
