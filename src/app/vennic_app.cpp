#include "app/vennic_app.h"

#include <gtkmm.h>

namespace vennic {

int VennicApp::runMain(int argc, char* argv[]) {
  auto app = Gtk::Application::create("app.vennic.Vennic");
  app->signal_activate().connect([app] {
    auto* window = new Gtk::Window();
    window->set_title("Vennic");
    window->set_default_size(1120, 760);
    app->add_window(*window);
    window->signal_close_request().connect([window] { delete window; return false; }, false);
    window->present();
  });
  return app->run(argc, argv);
}

}  // namespace vennic
