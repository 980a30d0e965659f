#pragma once

// The face Pango chose for the Han characters of a text, to tell Simplified Chinese forms
// ("Noto Sans CJK SC") from the Japanese ones a non-Chinese locale falls back to.

#include <gtk/gtk.h>

#include <string>

namespace vennic::test {

// The family of the face that draws the first Han character of `layout`, empty when it has none.
inline std::string hanFace(PangoLayout* layout) {
  std::string family;
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  const char* text = pango_layout_get_text(layout);
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
    if (!run) continue;
    gunichar first = g_utf8_get_char(text + run->item->offset);
    if (g_unichar_get_script(first) != G_UNICODE_SCRIPT_HAN) continue;
    PangoFontDescription* description = pango_font_describe(run->item->analysis.font);
    family = pango_font_description_get_family(description);
    pango_font_description_free(description);
    break;
  } while (pango_layout_iter_next_run(iter));
  pango_layout_iter_free(iter);
  return family;
}

inline std::string hanFace(GtkLabel* label) { return hanFace(gtk_label_get_layout(label)); }

inline bool isSimplified(const std::string& family) { return family.find("CJK SC") != std::string::npos; }

}  // namespace vennic::test
