#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include "library_window/add_subscription_state.h"
#include "widgets/reader_form_layout.h"
#include "widgets/reader_form_section.h"
#include "widgets/reader_settings_picker.h"

namespace vennic {

class AppSettings;
class LibraryStore;

// The sheet in which the user subscribes to a feed or a site: a modal window over the main window
// that the window manager places, of fixed width, 590 pixels high, or 650 while it offers a choice
// of feeds. It cannot be closed in any way while it works. One is made for every presentation and
// shows its AddSubscriptionState; `closed` runs once, from the main loop, after the sheet closed
// by whatever means, and may destroy it.
class AddSubscriptionSheet : public Gtk::Window {
 public:
  static constexpr int kWidth = 560;
  static constexpr int kHeaderHeight = 48;
  static constexpr int kAddressRowHeight = 46;

  // The example addresses, shown as they are in every language: a site's home page and the Atom
  // feed of the same site.
  static constexpr const char* kExampleSite = "https://blog.rust-lang.org/";
  static constexpr const char* kExampleFeed = "https://blog.rust-lang.org/feed.xml";

  AddSubscriptionSheet(Gtk::Window& parent, LibraryStore& store, AppSettings& settings,
                       std::function<void()> closed);
  ~AddSubscriptionSheet() override;

  // Presents the sheet with its address field unfocused, so that the field's prompt shows.
  void open();

  AddSubscriptionState& state() { return *state_; }

  // The controls, for tests.
  Gtk::Entry& addressField() { return *entry_; }
  Gtk::Widget& addressRow() { return *addressRow_; }
  Gtk::Button& closeButton() { return *closeButton_; }
  Gtk::Button& cancelButton() { return *cancelButton_; }
  Gtk::Button& addButton() { return *addButton_; }
  Gtk::Label& errorLine() { return *errorLabel_; }
  Gtk::Widget& progressLine() { return *progressSection_; }
  Gtk::Widget& candidatesSection() { return *candidatesSection_; }
  ReaderSettingsPicker<std::string>& candidatesPicker() { return *candidatesPicker_; }
  ReaderSettingsPicker<TranslationPolicy>& policyPicker() { return *policyPicker_; }

 private:
  void build();
  Gtk::Widget& buildHeader();
  Gtk::Widget& buildAddressRow();
  Gtk::Widget& buildExamples();
  Gtk::Widget& buildFooter();
  void update();
  void showFocus(bool focused);
  // Where the page scrolls once it has grown for what just appeared.
  enum class Reveal { none, start, end };
  void scrollTo(Reveal where);
  void cancel();
  void startAdd();
  bool onCloseRequest();
  void onHide();
  // Connects a handler of a control that the next rebuild replaces.
  template <typename Signal, typename Handler>
  void connect(Signal&& signal, Handler handler) {
    controlConnections_.push_back(signal.connect(std::move(handler)));
  }

  AppSettings& settings_;
  std::function<void()> closed_;
  std::unique_ptr<AddSubscriptionState> state_;

  // Owned by the widget tree; replaced together when the interface language changes.
  ReaderFormLayout* form_ = nullptr;
  Gtk::Entry* entry_ = nullptr;
  Gtk::Box* addressRow_ = nullptr;
  Glib::RefPtr<Gtk::EventControllerFocus> entryFocus_;
  Gtk::Button* closeButton_ = nullptr;
  Gtk::Button* cancelButton_ = nullptr;
  Gtk::Button* addButton_ = nullptr;
  ReaderFormSection* candidatesSection_ = nullptr;
  ReaderSettingsPicker<std::string>* candidatesPicker_ = nullptr;
  std::vector<DiscoveredFeed> shownCandidates_;
  ReaderSettingsPicker<TranslationPolicy>* policyPicker_ = nullptr;
  ReaderFormSection* errorSection_ = nullptr;
  Gtk::Label* errorLabel_ = nullptr;
  ReaderFormSection* progressSection_ = nullptr;
  Gtk::Spinner* spinner_ = nullptr;

  bool closedReported_ = false;
  bool rebuildPending_ = false;
  Reveal reveal_ = Reveal::none;
  bool revealPending_ = false;
  // Every handler that reaches this object, cut before it goes: the controls' handlers, and those
  // of the state, the settings, the window and the main loop.
  std::vector<sigc::connection> controlConnections_;
  std::vector<sigc::connection> connections_;
};

}  // namespace vennic
