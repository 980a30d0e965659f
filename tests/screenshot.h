#pragma once

// Saves what a widget draws as a PNG in the test's output folder, for a reviewer to look at. A
// popover or a dialog draws into its own surface: pass the popover or the dialog itself.

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <string>
#include <vector>

namespace vennic::test {

// What `widget` draws now, as a texture (null when it has no size or no renderer yet). Unref it.
inline GdkTexture* renderTexture(GtkWidget* widget) {
  const int width = gtk_widget_get_width(widget);
  const int height = gtk_widget_get_height(widget);
  GtkNative* native = gtk_widget_get_native(widget);
  GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
  if (width <= 0 || height <= 0 || !renderer) return nullptr;
  GdkPaintable* paintable = gtk_widget_paintable_new(widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  GdkTexture* texture = nullptr;
  if (node) {
    const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    texture = gsk_renderer_render_texture(renderer, node, &area);
    gsk_render_node_unref(node);
  }
  g_object_unref(paintable);
  return texture;
}

// Renders `widget` as it is now into VENNIC_TEST_OUTPUT/<name>.png. A window being resized or
// remapped has no size or renderer for a moment, which a loaded machine can stretch, so the main
// loop runs for up to two seconds until the widget can be drawn; false when it still cannot, or
// the file cannot be written.
inline bool saveScreenshot(GtkWidget* widget, const std::string& name) {
  GdkTexture* texture = renderTexture(widget);
  const gint64 deadline = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
  while (!texture && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
    texture = renderTexture(widget);
  }
  if (!texture) return false;
  const std::string path = std::string(VENNIC_TEST_OUTPUT) + "/" + name + ".png";
  const bool saved = gdk_texture_save_to_png(texture, path.c_str());
  g_object_unref(texture);
  return saved;
}
inline bool saveScreenshot(Gtk::Widget& widget, const std::string& name) { return saveScreenshot(widget.gobj(), name); }

// The colour `widget` draws at (x, y), as red, green and blue from 0 to 255.
struct Pixel {
  int red = -1, green = -1, blue = -1;
};
inline Pixel pixelAt(Gtk::Widget& widget, int x, int y) {
  Pixel pixel;
  GdkTexture* texture = renderTexture(widget.gobj());
  if (!texture) return pixel;
  const int width = gdk_texture_get_width(texture);
  const int height = gdk_texture_get_height(texture);
  if (x >= 0 && y >= 0 && x < width && y < height) {
    std::vector<guchar> data(static_cast<std::size_t>(width) * height * 4);
    gdk_texture_download(texture, data.data(), static_cast<gsize>(width) * 4);
    const guchar* at = data.data() + (static_cast<std::size_t>(y) * width + x) * 4;  // B, G, R, A
    pixel = {at[2], at[1], at[0]};
  }
  g_object_unref(texture);
  return pixel;
}

}  // namespace vennic::test
