#pragma once

// Saves what a widget draws as a PNG in the test's output folder, for a reviewer to look at. A
// popover or a dialog draws into its own surface: pass the popover or the dialog itself.

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <string>

namespace vennic::test {

// Renders `widget` as it is now into VENNIC_TEST_OUTPUT/<name>.png; false when it has no size or
// no renderer yet, or the file cannot be written.
inline bool saveScreenshot(Gtk::Widget& widget, const std::string& name) {
  const int width = widget.get_width();
  const int height = widget.get_height();
  GtkNative* native = gtk_widget_get_native(widget.gobj());
  GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
  if (width <= 0 || height <= 0 || !renderer) return false;
  GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  bool saved = false;
  if (node) {
    const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &area);
    const std::string path = std::string(VENNIC_TEST_OUTPUT) + "/" + name + ".png";
    saved = gdk_texture_save_to_png(texture, path.c_str());
    g_object_unref(texture);
    gsk_render_node_unref(node);
  }
  g_object_unref(paintable);
  return saved;
}

}  // namespace vennic::test
