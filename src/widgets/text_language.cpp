#include "widgets/text_language.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace vennic {
namespace {

// The interface language; main thread only, like every widget.
std::string& interfaceTag() {
  static std::string tag;
  return tag;
}

GQuark markQuark() {
  static const GQuark quark = g_quark_from_static_string("vennic-text-language");
  return quark;
}

// The widgets whose own Pango context lays out the text they show.
bool showsText(GtkWidget* widget) {
  return GTK_IS_LABEL(widget) || GTK_IS_TEXT(widget) || GTK_IS_INSCRIPTION(widget);
}

std::string effectiveLanguage(GtkWidget* widget) {
  for (GtkWidget* at = widget; at; at = gtk_widget_get_parent(at)) {
    if (auto* mark = static_cast<const char*>(g_object_get_qdata(G_OBJECT(at), markQuark()))) return mark;
  }
  return interfaceTag();
}

void tell(GtkWidget* widget) {
  std::string tag = effectiveLanguage(widget);
  if (tag.empty()) return;
  PangoLanguage* language = TextLanguage::pangoLanguage(tag).gobj();
  if (!language) return;
  PangoContext* context = gtk_widget_get_pango_context(widget);
  if (pango_context_get_language(context) == language) return;
  pango_context_set_language(context, language);
  // The layout sees the context change by itself; the size it asked for may differ now.
  gtk_widget_queue_resize(widget);
}

void tellTree(GtkWidget* root) {
  if (showsText(root)) tell(root);
  for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
    tellTree(child);
  }
}

gboolean onRealize(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count > 0) {
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
    if (widget && showsText(widget)) tell(widget);
  }
  return TRUE;  // stay installed
}

gboolean filterWholeLanguage(PangoAttribute* attribute, gpointer) {
  return attribute->klass->type == PANGO_ATTR_LANGUAGE &&
         attribute->start_index == PANGO_ATTR_INDEX_FROM_TEXT_BEGINNING &&
         attribute->end_index == PANGO_ATTR_INDEX_TO_TEXT_END;
}

}  // namespace

Pango::Language TextLanguage::pangoLanguage(std::string_view tag) {
  std::string text(tag);
  // Locale names ("zh_CN.UTF-8", "sr@latin") read as tags.
  text = text.substr(0, text.find_first_of(".@"));
  std::replace(text.begin(), text.end(), '_', '-');
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  if (text.empty()) return Pango::Language();
  if (text == "zh" || text.starts_with("zh-")) {
    auto has = [&](std::string_view subtag) {
      std::string padded = text + "-";
      return padded.find("-" + std::string(subtag) + "-") != std::string::npos;
    };
    if (has("hk") || has("mo")) text = "zh-hk";
    else if (has("hant") || has("tw")) text = "zh-tw";
    else text = "zh-cn";
  }
  return Pango::Language(text);
}

void TextLanguage::setInterfaceLanguage(std::string_view tag) {
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    // The signal exists once the widget class does, which may be before the first widget.
    g_type_class_ref(GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, onRealize, nullptr, nullptr);
  }
  interfaceTag() = std::string(tag);
  GListModel* windows = gtk_window_get_toplevels();
  for (guint i = 0, n = g_list_model_get_n_items(windows); i < n; ++i) {
    auto* window = static_cast<GtkWidget*>(g_list_model_get_item(windows, i));
    tellTree(window);
    g_object_unref(window);
  }
}

std::string TextLanguage::interfaceLanguage() { return interfaceTag(); }

void TextLanguage::mark(Gtk::Widget& widget, std::string_view tag) {
  GObject* object = G_OBJECT(widget.gobj());
  if (tag.empty()) {
    g_object_set_qdata(object, markQuark(), nullptr);
  } else {
    g_object_set_qdata_full(object, markQuark(), g_strndup(tag.data(), tag.size()), g_free);
  }
  tellTree(widget.gobj());
}

std::string TextLanguage::languageOf(const Gtk::Widget& widget) {
  return effectiveLanguage(const_cast<GtkWidget*>(widget.gobj()));
}

void TextLanguage::apply(Pango::Layout& layout, std::string_view tag) {
  PangoLanguage* language = pangoLanguage(tag).gobj();
  if (!language) return;
  PangoAttrList* current = pango_layout_get_attributes(layout.gobj());
  PangoAttrList* list = current ? pango_attr_list_copy(current) : pango_attr_list_new();
  // One whole-text language at a time: a second call replaces the first.
  if (PangoAttrList* removed = pango_attr_list_filter(list, filterWholeLanguage, nullptr)) {
    pango_attr_list_unref(removed);
  }
  // Before the others, so that a language given for part of the text still wins there.
  pango_attr_list_insert_before(list, pango_attr_language_new(language));
  pango_layout_set_attributes(layout.gobj(), list);
  pango_attr_list_unref(list);
}

Pango::Attribute TextLanguage::attribute(std::string_view tag) {
  return Pango::Attribute::create_attr_language(pangoLanguage(tag));
}

}  // namespace vennic
