// Every image in the bundle loads through the loaders the windows use (GdkPixbuf's, for SVG the
// one librsvg2-common brings): a missing loader leaves the splash without its logo and the
// launcher without its icon.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/resources.h"

namespace vennic {
namespace {

// The image files below `folder` of the bundle, at any depth.
void collectImages(const std::string& folder, std::vector<std::string>& images) {
  for (const std::string& name : Resources::children(folder)) {
    std::string path = folder + "/" + name;
    if (name.ends_with("/")) {
      collectImages(path.substr(0, path.size() - 1), images);
    } else if (name.ends_with(".svg") || name.ends_with(".png")) {
      images.push_back(path);
    }
  }
}

TEST(ImageResources, EveryImageLoadsAsTheWindowsLoadIt) {
  std::vector<std::string> images;
  collectImages("images", images);
  collectImages("icons", images);
  EXPECT_GE(images.size(), 2u) << "the logo and the icon";
  for (const std::string& image : images) {
    SCOPED_TRACE(image);
    auto bytes = Resources::load(image);
    ASSERT_TRUE(bytes);
    GBytes* data = g_bytes_new(bytes->data(), bytes->size());
    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_bytes(data, &error);
    g_bytes_unref(data);
    ASSERT_NE(texture, nullptr) << (error ? error->message : "");
    EXPECT_GT(gdk_texture_get_width(texture), 0);
    EXPECT_GT(gdk_texture_get_height(texture), 0);
    g_object_unref(texture);
  }
}

}  // namespace
}  // namespace vennic
