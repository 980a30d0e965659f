/*
 * Carries one alert at a time from show() through its answer or withdrawal to the end of its
 * dialog. dialog_ is the alert still waiting for an answer, leaving_ the answered one that still
 * exists, and onResponse() moves the dialog from the first to the second. While leaving_ is set,
 * show() only stores the content and sets pending_; onLeavingGone() presents it later. Both
 * pointers are weak, so a dialog destroyed along with its window clears them.
 */
#include "widgets/alert_presenter.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>

namespace vennic {

AlertPresenter::AlertPresenter(Gtk::Widget& owner) : owner_(owner) {}

AlertPresenter::~AlertPresenter() {
  pending_ = false;
  withdraw();
  if (leaving_) {
    // The answered dialog may outlive this object, and its weak callback would then run on a
    // destroyed presenter.
    g_object_weak_unref(G_OBJECT(leaving_), &AlertPresenter::onLeavingGone, this);
    leaving_ = nullptr;
  }
}

void AlertPresenter::show(const AlertContent& content,
                          std::function<void(const std::string& response)> onResponse) {
  // Also drops an alert that is still pending, with its callback, so of several show() calls made
  // during the wait only the last is presented.
  withdraw();
  content_ = content;
  onResponse_ = std::move(onResponse);
  if (leaving_) {
    pending_ = true;
    return;
  }
  present();
}

void AlertPresenter::present() {
  pending_ = false;
  // An owner that is not in a window gives null here, and the dialog then has no parent.
  auto* window = dynamic_cast<Gtk::Window*>(owner_.get_root());
  // Plain heading and body: neither is ever a format nor markup.
  GtkWidget* widget = adw_message_dialog_new(window ? window->gobj() : nullptr, nullptr, nullptr);
  auto* dialog = ADW_MESSAGE_DIALOG(widget);
  adw_message_dialog_set_heading_use_markup(dialog, FALSE);
  adw_message_dialog_set_body_use_markup(dialog, FALSE);
  adw_message_dialog_set_heading(dialog, content_.heading.c_str());
  adw_message_dialog_set_body(dialog, content_.body.c_str());
  for (const auto& response : content_.responses) {
    adw_message_dialog_add_response(dialog, response.id.c_str(), response.label.c_str());
    if (response.destructive) {
      adw_message_dialog_set_response_appearance(dialog, response.id.c_str(), ADW_RESPONSE_DESTRUCTIVE);
    }
  }
  if (!content_.defaultResponse.empty()) {
    adw_message_dialog_set_default_response(dialog, content_.defaultResponse.c_str());
  }
  adw_message_dialog_set_close_response(dialog, content_.closeResponse.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(&AlertPresenter::onResponse), this);
  dialog_ = dialog;
  g_object_add_weak_pointer(G_OBJECT(dialog_), reinterpret_cast<gpointer*>(&dialog_));
  gtk_window_present(GTK_WINDOW(dialog));
}

void AlertPresenter::update(const AlertContent& content) {
  // A pending alert counts as showing: it has no dialog yet, so the new texts are only stored, and
  // present() uses them. Buttons and callback stay as show() set them.
  if (!showing()) return;
  const bool same = content.heading == content_.heading && content.body == content_.body;
  content_.heading = content.heading;
  content_.body = content.body;
  if (same || !dialog_) return;
  adw_message_dialog_set_heading(dialog_, content_.heading.c_str());
  adw_message_dialog_set_body(dialog_, content_.body.c_str());
}

void AlertPresenter::withdraw() {
  pending_ = false;
  onResponse_ = nullptr;
  if (!dialog_) return;
  AdwMessageDialog* dialog = dialog_;
  // forget() sets dialog_ to null, hence the local copy. The handler is disconnected before the
  // destruction so that no response can reach onResponse() from it.
  forget(dialog_);
  g_signal_handlers_disconnect_by_data(dialog, this);
  gtk_window_destroy(GTK_WINDOW(dialog));
}

void AlertPresenter::forget(AdwMessageDialog*& dialog) {
  // A weak pointer is removed by the address it was registered with. The parameter is a reference
  // for that reason: &dialog is then the address of the member itself.
  g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
  dialog = nullptr;
}

void AlertPresenter::onResponse(AdwMessageDialog* dialog, const char* response, gpointer data) {
  auto* self = static_cast<AlertPresenter*>(data);
  if (dialog != self->dialog_) return;
  // With the handler gone, a second response from the same dialog cannot answer twice.
  g_signal_handlers_disconnect_by_data(dialog, self);
  self->forget(self->dialog_);
  // The dialog closes itself after a button or Escape; an answer given any other way leaves it
  // open, so it is destroyed once the answer has run its course. Until it is gone, the next alert
  // waits.
  self->leaving_ = dialog;
  g_object_weak_ref(G_OBJECT(dialog), &AlertPresenter::onLeavingGone, self);
  // No reference is held meanwhile: a dialog that goes with its window must not outlive it.
  Glib::signal_idle().connect_once(sigc::mem_fun(*self, &AlertPresenter::destroyLeaving));
  // Moved out before the call because the handler may itself call show() or withdraw(), which
  // overwrite onResponse_. A show() from there finds leaving_ set and waits.
  auto handler = std::move(self->onResponse_);
  self->onResponse_ = nullptr;
  if (handler) handler(response ? response : "");
}

void AlertPresenter::destroyLeaving() {
  // By the time this idle call runs the dialog may already be gone, and leaving_ is then null.
  if (leaving_ && gtk_widget_get_visible(GTK_WIDGET(leaving_))) gtk_window_destroy(GTK_WINDOW(leaving_));
}

void AlertPresenter::onLeavingGone(gpointer data, GObject* /*where*/) {
  auto* self = static_cast<AlertPresenter*>(data);
  self->leaving_ = nullptr;
  // The waiting alert comes up before the signal goes out, so a listener of signalClosed() can
  // already find showing() true.
  if (self->pending_) self->present();
  self->closed_.emit();
}

}  // namespace vennic
