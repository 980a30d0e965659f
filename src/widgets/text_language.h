#pragma once

#include <string>
#include <string_view>

#include <gtkmm/widget.h>
#include <pangomm/attributes.h>
#include <pangomm/language.h>
#include <pangomm/layout.h>

namespace vennic {

// Tells Pango which language a text is in. Han characters take the forms of the language Pango is
// told; told nothing, fontconfig falls back to the Japanese forms on every system whose locale is
// not Chinese, so "将" and "；" come out Japanese even with the interface in Chinese.
//
// Every text widget (labels, entries, inscriptions) takes the interface language as it is realized,
// unless it or a widget around it is marked with a language of its own: an article title that the
// title routing calls Chinese, the name "简体中文" in an English interface. A widget that lays out
// text itself applies languageOf(*this) (or the text's own language) to its layouts.
class TextLanguage {
 public:
  TextLanguage() = delete;

  // Simplified Chinese, as the interface, the recognizer and the title routing name it.
  static constexpr const char* kChinese = "zh-Hans";

  // The Pango language for a language tag ("zh-Hans", "en", "pt_BR"). Fontconfig knows Chinese
  // only by region and takes "zh-hans" for a language it has no fonts for, so the scripts map to
  // the regions whose forms they stand for: Simplified (and plain "zh") to "zh-cn", Traditional to
  // "zh-tw", Hong Kong and Macao to "zh-hk".
  static Pango::Language pangoLanguage(std::string_view tag);

  // The language of every text widget realized from now on that is not marked otherwise, and of
  // those in the windows already open. The first call installs the hook that tells each text
  // widget as it is realized.
  static void setInterfaceLanguage(std::string_view tag);
  // The tag last given to setInterfaceLanguage, empty before the first call.
  static std::string interfaceLanguage();

  // `widget` and everything inside it are in `tag`, whatever the interface language; an empty tag
  // takes the mark away again.
  static void mark(Gtk::Widget& widget, std::string_view tag);
  // The language that applies to `widget`: its own mark, else the nearest marked ancestor's, else
  // the interface language.
  static std::string languageOf(const Gtk::Widget& widget);

  // For text a widget lays out itself: the whole of `layout` is in `tag` (attributes the layout
  // already has for parts of the text win). An empty tag changes nothing.
  static void apply(Pango::Layout& layout, std::string_view tag);
  // An attribute for attribute lists that says the text is in `tag`; it covers everything unless
  // its indices are set.
  static Pango::Attribute attribute(std::string_view tag);
};

}  // namespace vennic
