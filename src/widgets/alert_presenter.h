#pragma once

#include <functional>
#include <string>

#include <adwaita.h>
#include <gtkmm/widget.h>
#include <sigc++/signal.h>
#include <sigc++/trackable.h>

#include "widgets/alert_content.h"

namespace vennic {

// Shows one alert at a time as an AdwMessageDialog over the window of `owner`.
//
// Heading and body are set as plain text: a title with markup or "%" shows as it is. An answer
// (a button, Return on the default button, Escape or closing the dialog, all of which the dialog
// turns into a response) is handed to the callback once, and the dialog then goes. withdraw()
// removes a shown alert without an answer, for an alert whose reason ended elsewhere: it destroys
// the dialog, since closing it would answer with the close response.
//
// A dialog that is still on its way out holds the next one back until it is gone, so two alerts
// never stack on the screen.
class AlertPresenter : public sigc::trackable {
 public:
  explicit AlertPresenter(Gtk::Widget& owner);
  ~AlertPresenter();
  AlertPresenter(const AlertPresenter&) = delete;
  AlertPresenter& operator=(const AlertPresenter&) = delete;

  // Shows `content` in place of nothing; replaces an alert shown already (without its answer).
  void show(const AlertContent& content, std::function<void(const std::string& response)> onResponse);
  // Keeps a shown alert's texts current (a new message, a new count).
  void update(const AlertContent& content);
  void withdraw();

  bool showing() const { return dialog_ != nullptr || pending_; }
  const AlertContent& content() const { return content_; }
  // The dialog on screen, for tests; null while none is.
  AdwMessageDialog* dialog() const { return dialog_; }

  // After an answer has been handled and the dialog is gone.
  sigc::signal<void()>& signalClosed() { return closed_; }

 private:
  void present();
  static void onResponse(AdwMessageDialog* dialog, const char* response, gpointer self);
  static void onLeavingGone(gpointer self, GObject* where);
  void destroyLeaving();
  void forget(AdwMessageDialog*& dialog);

  Gtk::Widget& owner_;
  AlertContent content_;
  std::function<void(const std::string&)> onResponse_;
  AdwMessageDialog* dialog_ = nullptr;   // weak
  AdwMessageDialog* leaving_ = nullptr;  // weak: answered, not destroyed yet
  bool pending_ = false;                 // waits for `leaving_` to go
  sigc::signal<void()> closed_;
};

}  // namespace vennic
