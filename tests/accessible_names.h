#pragma once

// Walks a widget tree with GTK's accessibility test functions and lists every control a screen
// reader could not name: a switch, drop-down, slider or entry that neither carries a label nor is
// labelled by another widget, and a button that shows no text and has no label or (unless it is one
// of the window's own buttons) no tooltip.

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace vennic::test {

inline bool showsLabelText(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget) && *gtk_label_get_text(GTK_LABEL(widget)) != '\0') {
    return true;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (showsLabelText(child)) return true;
  }
  return false;
}

inline bool hasName(GtkWidget* widget) {
  auto* accessible = GTK_ACCESSIBLE(widget);
  return gtk_test_accessible_has_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL) ||
         gtk_test_accessible_has_relation(accessible, GTK_ACCESSIBLE_RELATION_LABELLED_BY);
}

// The type and style classes, for the message.
inline std::string describe(GtkWidget* widget) {
  std::string text = G_OBJECT_TYPE_NAME(widget);
  char** classes = gtk_widget_get_css_classes(widget);
  for (char** c = classes; c && *c; ++c) text += std::string(".") + *c;
  g_strfreev(classes);
  return text;
}

inline void collectUnnamed(GtkWidget* widget, std::vector<std::string>& unnamed) {
  // A scroll bar is GTK's own and named by its role.
  if (GTK_IS_SCROLLBAR(widget)) return;
  const std::string type = describe(widget);
  if (GTK_IS_SWITCH(widget) || GTK_IS_DROP_DOWN(widget) || GTK_IS_RANGE(widget) || GTK_IS_ENTRY(widget) ||
      GTK_IS_SEARCH_ENTRY(widget)) {
    if (!hasName(widget)) unnamed.push_back(type);
    // The parts inside are the control's own: it is named as a whole.
    return;
  }
  if (GTK_IS_BUTTON(widget) && !showsLabelText(widget)) {
    if (!hasName(widget)) unnamed.push_back(type + " without a label");
    // The window's own buttons are GTK's, named by it and, as everywhere on the desktop, without
    // tooltips.
    bool windowButton = gtk_widget_get_ancestor(widget, GTK_TYPE_WINDOW_CONTROLS) != nullptr;
    if (!windowButton && !gtk_widget_get_has_tooltip(widget)) unnamed.push_back(type + " without a tooltip");
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    collectUnnamed(child, unnamed);
  }
}

inline std::vector<std::string> unnamedControls(GtkWidget* root) {
  std::vector<std::string> unnamed;
  collectUnnamed(root, unnamed);
  return unnamed;
}

}  // namespace vennic::test
