#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/windowhandle.h>
#include <sigc++/connection.h>

#include "reader/reader_actions.h"
#include "reader/reader_screen_model.h"
#include "reader/reading_line_view.h"
#include "widgets/alert_presenter.h"
#include "widgets/content_unavailable_view.h"
#include "widgets/mac_action_bar.h"

namespace vennic {

class EffectiveColorScheme;
class ReaderWebView;

// The reader column for one opened article: a header bar with the title "阅读", the reading-mode
// picker and the article's actions, and under it one of three bodies: a spinner while the body is
// prepared, a message when it cannot be, or the reading line over the article page. It shows its
// model and forwards input to it; every decision is the model's or ReaderActions'.
//
// The screen starts its appearing task (mode, then preparation) when it is first mapped and runs
// the disappearing steps when it is unmapped. Take it out of its parent before destroying it.
// Nothing prepares twice: a screen made for one opened article goes with it.
//
// The column's one web view moves into the screen's page while the screen lives and leaves it when
// the screen goes; the screen hands it a new page value at every change of what it shows, of the
// settings and of the effective appearance. Main thread only.
class ReaderScreen : public Gtk::Box {
 public:
  using LinkOpener = std::function<void(const std::string& uri)>;

  // `openInBrowser` opens the article's address (http and https only); by default the desktop's
  // browser. `webView` and `colorScheme` must outlive the screen.
  ReaderScreen(std::unique_ptr<ReaderScreenModel> model, ReaderWebView& webView, EffectiveColorScheme& colorScheme,
               LinkOpener openInBrowser = {});
  ~ReaderScreen() override;
  ReaderScreen(const ReaderScreen&) = delete;
  ReaderScreen& operator=(const ReaderScreen&) = delete;

  ReaderScreenModel& model() { return *model_; }
  // The header, for the window's own buttons (the library window places them).
  MacActionBar& header() { return header_; }

  // Whether the reader fills the window, as the window holds it. The full-window button asks for
  // the opposite through signalFullWindowReadingRequested; the window answers with this setter.
  void setFullWindowReading(bool fullWindow);
  bool fullWindowReading() const { return fullWindowReading_; }
  sigc::signal<void(bool)>& signalFullWindowReadingRequested() { return fullWindowRequested_; }

  // Gives the web view up before the screen goes, so that the next screen can take it at once.
  void releaseWebView();

  // Places the reading line (the translation's status row) above the page: a leading-aligned
  // column with spacing 6, padded 16 at the sides and 9 above and below, with a divider under it.
  // Slot and divider stay hidden while the slot is empty.
  void setReadingLine(Gtk::Widget& line);
  Gtk::Box& readingLineSlot() { return readingLine_; }
  // The translation's reading line, which the screen places there itself.
  ReadingLineView& readingLine() { return *readingLineView_; }

  // What tests look at and press.
  Gtk::Label& title() { return title_; }
  Gtk::DropDown& modePicker() { return modePicker_; }
  Gtk::Button& button(ReaderAction::Kind kind) { return buttons_[static_cast<std::size_t>(kind)]; }
  Gtk::Stack& body() { return body_; }
  Gtk::Label& loadingLabel() { return loadingLabel_; }
  ContentUnavailableView& problemView() { return problem_; }
  AlertPresenter& alerts() { return alerts_; }
  bool appeared() const { return appeared_; }

  // The body's page names.
  static constexpr const char* kLoadingPage = "loading";
  static constexpr const char* kProblemPage = "problem";
  static constexpr const char* kArticlePage = "article";

 private:
  void buildHeader();
  void buildBody();
  void refresh();
  void refreshHeader();
  void refreshBody();
  void refreshAlert();
  void onMap();
  void onUnmap();
  void onModeSelected();
  void onAction(ReaderAction::Kind kind);

  std::unique_ptr<ReaderScreenModel> model_;
  ReaderWebView& webView_;
  EffectiveColorScheme& colorScheme_;
  LinkOpener openInBrowser_;
  bool fullWindowReading_ = false;
  bool appeared_ = false;
  bool shown_ = false;
  bool settingPicker_ = false;
  bool released_ = false;

  Gtk::WindowHandle handle_;
  MacActionBar header_{10};
  Gtk::Label title_;
  Gtk::Box spacer_;
  Glib::RefPtr<Gtk::StringList> modeLabels_;
  Gtk::DropDown modePicker_;
  std::array<Gtk::Button, 6> buttons_;

  Gtk::Stack body_;
  Gtk::Box loading_{Gtk::Orientation::VERTICAL, 10};
  Gtk::Spinner spinner_;
  Gtk::Label loadingLabel_;
  ContentUnavailableView problem_;
  Gtk::Box page_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box readingLine_{Gtk::Orientation::VERTICAL, 6};
  Gtk::Separator readingLineDivider_{Gtk::Orientation::HORIZONTAL};
  std::unique_ptr<ReadingLineView> readingLineView_;

  AlertPresenter alerts_{*this};
  sigc::signal<void(bool)> fullWindowRequested_;
  std::vector<sigc::connection> connections_;
};

}  // namespace vennic
