/*
 * Stores a help text on the widget as GObject data and serves it as tooltip and accessible label.
 * setHelpText() connects showTooltip() once per widget, and that handler looks the text up at each
 * query, so a later call only has to replace the stored string.
 */
#include "widgets/help_text.h"

#include <gtk/gtk.h>

namespace vennic {
namespace {

constexpr const char* kTextKey = "vennic-help-text";

gboolean showTooltip(GtkWidget* widget, int /*x*/, int /*y*/, gboolean /*keyboard*/, GtkTooltip* tooltip,
                     gpointer /*data*/) {
  const auto* text = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kTextKey));
  // FALSE tells GTK to show no tooltip for this query.
  if (!text || !*text) return FALSE;
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_wrap(GTK_LABEL(label), FALSE);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  gtk_tooltip_set_custom(tooltip, label);
  return TRUE;
}

}  // namespace

void setHelpText(Gtk::Widget& widget, const Glib::ustring& text) {
  GObject* object = G_OBJECT(widget.gobj());
  // The stored text doubles as the sign that the handler is connected. An empty text is stored as
  // "" and not as null, so clearing a text and setting another does not connect a second handler.
  const bool connected = g_object_get_data(object, kTextKey) != nullptr;
  // The widget owns this copy; g_free runs when the text is replaced or the widget is finalized.
  g_object_set_data_full(object, kTextKey, g_strdup(text.c_str()), g_free);
  if (!connected) {
    g_signal_connect(object, "query-tooltip", G_CALLBACK(showTooltip), nullptr);
  }
  widget.set_has_tooltip(!text.empty());
  setAccessibleLabel(widget, text);
  // A menu button's own button is what the pointer and screen readers meet.
  if (GTK_IS_MENU_BUTTON(widget.gobj())) {
    // The recursion ends after one level, because the inner widget is a plain button and not a
    // menu button.
    if (Gtk::Widget* inner = widget.get_first_child(); inner && GTK_IS_BUTTON(inner->gobj())) setHelpText(*inner, text);
  }
}

Glib::ustring helpText(const Gtk::Widget& widget) {
  const auto* text = static_cast<const char*>(g_object_get_data(G_OBJECT(widget.gobj()), kTextKey));
  return text ? Glib::ustring(text) : Glib::ustring();
}

void setAccessibleLabel(Gtk::Widget& widget, const Glib::ustring& text) {
  Glib::Value<Glib::ustring> label;
  // The value needs its type before a string can be set in it.
  label.init(label.value_type());
  label.set(text);
  widget.update_property(Gtk::Accessible::Property::LABEL, label);
}

}  // namespace vennic
