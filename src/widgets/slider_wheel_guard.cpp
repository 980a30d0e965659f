#include "widgets/slider_wheel_guard.h"

#include <gtk/gtk.h>

namespace vennic {
namespace {

// The range's own wheel handler: left out of the event's path while the slider lacks the focus,
// so that the wheel reaches the scrolling page around it.
void follow(GtkWidget* slider) {
  GListModel* controllers = gtk_widget_observe_controllers(slider);
  const GtkPropagationPhase phase = gtk_widget_has_focus(slider) ? GTK_PHASE_BUBBLE : GTK_PHASE_NONE;
  for (guint i = 0, n = g_list_model_get_n_items(controllers); i < n; ++i) {
    auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
    if (GTK_IS_EVENT_CONTROLLER_SCROLL(controller)) gtk_event_controller_set_propagation_phase(controller, phase);
    g_object_unref(controller);
  }
  g_object_unref(controllers);
}

}  // namespace

void SliderWheelGuard::install(Gtk::Range& slider) {
  follow(GTK_WIDGET(slider.gobj()));
  slider.property_has_focus().signal_changed().connect(
      [&slider] { follow(GTK_WIDGET(slider.gobj())); });
}

}  // namespace vennic
