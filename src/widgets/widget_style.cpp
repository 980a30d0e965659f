#include "widgets/widget_style.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <string>

#include "platform/resources.h"

namespace vennic {

void WidgetStyle::installSheet(const Glib::RefPtr<Gdk::Display>& display, const std::string& resource) {
  if (!display) return;
  // Marked on the display itself, so every display gets each sheet exactly once.
  const GQuark installed = g_quark_from_string(("vennic-style-" + resource).c_str());
  if (g_object_get_qdata(G_OBJECT(display->gobj()), installed) != nullptr) return;
  Resources::registerBundle();
  auto provider = Gtk::CssProvider::create();
  provider->load_from_resource(std::string(Resources::kPrefix) + "/" + resource);
  Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The display keeps the provider alive; the mark keeps a reference too, dropped with the display.
  g_object_set_qdata_full(G_OBJECT(display->gobj()), installed, provider->gobj_copy(), g_object_unref);
}

void WidgetStyle::install(const Glib::RefPtr<Gdk::Display>& display) {
  if (!display) return;
  installSheet(display, "widgets.css");
  // The drawn symbols of the symbol table. The application's resource base path adds the same
  // folder; a window made without the application (a test, a benchmark) needs it here.
  auto icons = Gtk::IconTheme::get_for_display(display);
  const std::string iconPath = std::string(Resources::kPrefix) + "/icons";
  auto paths = icons->get_resource_path();
  if (std::find(paths.begin(), paths.end(), iconPath) == paths.end()) icons->add_resource_path(iconPath);
}

}  // namespace vennic
