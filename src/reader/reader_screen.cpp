/*
 * Lays out the reader column and keeps its widgets in step with the model. Data goes one way: a
 * change in the model leads to refresh(), which rereads everything and touches mostly what
 * differs, while a click or a picked mode calls the model and waits for that change to come back.
 * A new effective appearance refreshes the body alone. Mapping starts the model's work and
 * unmapping ends it. The web view is borrowed, so it has to leave this screen before another one
 * can hold it.
 */
#include "reader/reader_screen.h"

#include <gdkmm/display.h>

#include "library/localization.h"
#include "platform/uri_launcher.h"
#include "reader/effective_color_scheme.h"
#include "reader/reader_web_view.h"
#include "widgets/help_text.h"
#include "widgets/symbol_table.h"
#include "widgets/typography.h"
#include "widgets/widget_style.h"

namespace vennic {
namespace {

// The picker keeps the width of its longest entry and never less than this, so that switching
// modes does not move the buttons after it.
constexpr int kPickerWidth = 110;
constexpr int kPickerHeight = 28;
constexpr int kSpacerWidth = 4;

// Refreshes come with every model change, so a label is written only when its text differs.
void setText(Gtk::Label& label, const std::string& text) {
  if (label.get_text().raw() != text) label.set_text(text);
}

}  // namespace

// The widgets are built before the signals are connected and the first refresh() comes last,
// because it fills the picker, the texts and the page that the build steps leave empty.
ReaderScreen::ReaderScreen(std::unique_ptr<ReaderScreenModel> model, ReaderWebView& webView,
                           EffectiveColorScheme& colorScheme, LinkOpener openInBrowser)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      model_(std::move(model)),
      webView_(webView),
      colorScheme_(colorScheme),
      openInBrowser_(std::move(openInBrowser)) {
  if (!openInBrowser_) openInBrowser_ = [](const std::string& uri) { UriLauncher::open(uri); };
  WidgetStyle::install(Gdk::Display::get_default());
  WidgetStyle::installSheet(Gdk::Display::get_default(), "reader.css");
  add_css_class("reader-screen");
  set_hexpand(true);
  set_vexpand(true);
  set_halign(Gtk::Align::FILL);
  set_valign(Gtk::Align::FILL);
  buildHeader();
  buildBody();
  readingLineView_ = std::make_unique<ReadingLineView>(*model_);
  setReadingLine(*readingLineView_);

  connections_.push_back(model_->signalChanged().connect(sigc::mem_fun(*this, &ReaderScreen::refresh)));
  connections_.push_back(colorScheme_.signalChanged().connect([this](ColorScheme) { refreshBody(); }));
  connections_.push_back(signal_map().connect(sigc::mem_fun(*this, &ReaderScreen::onMap)));
  connections_.push_back(signal_unmap().connect(sigc::mem_fun(*this, &ReaderScreen::onUnmap)));
  refresh();
}

// The connections go first, so that nothing the closing steps emit can call refresh() on a screen
// half torn down. The web view is taken out while page_ still exists, since it belongs to the
// column and not to this screen.
ReaderScreen::~ReaderScreen() {
  for (sigc::connection& connection : connections_) connection.disconnect();
  // Destroyed while still on screen: it goes away all the same.
  if (shown_) model_->disappear();
  alerts_.withdraw();
  releaseWebView();
}

// The parent is checked because the next screen may already hold the view; removing it then would
// be wrong. That also makes a second call, such as the destructor's after an early release,
// harmless. From here on refreshBody() sends no more pages to the view.
void ReaderScreen::releaseWebView() {
  Gtk::Widget& view = webView_.widget();
  if (view.get_parent() == &page_) page_.remove(view);
  released_ = true;
}

void ReaderScreen::buildHeader() {
  // The window has no title strip: the header moves it.
  handle_.set_child(header_);
  append(handle_);

  title_.set_single_line_mode(true);
  title_.set_xalign(0);
  header_.append(title_);
  spacer_.set_hexpand(true);
  spacer_.set_size_request(kSpacerWidth, -1);
  header_.append(spacer_);

  // The list starts empty; refreshHeader() fills it in the interface language.
  modeLabels_ = Gtk::StringList::create({});
  modePicker_.set_model(modeLabels_);
  modePicker_.add_css_class("reader-mode-picker");
  modePicker_.set_size_request(kPickerWidth, kPickerHeight);
  modePicker_.set_hexpand(false);
  header_.append(modePicker_);
  modePicker_.property_selected().signal_changed().connect(sigc::mem_fun(*this, &ReaderScreen::onModeSelected));

  // A button's place in the array is its Kind's value: buttons_[0] is star and buttons_[5] is
  // fullWindow. A new Kind therefore needs a larger array, and the enum's order is the order on
  // screen.
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const auto kind = static_cast<ReaderAction::Kind>(i);
    buttons_[i].signal_clicked().connect([this, kind] { onAction(kind); });
    header_.append(buttons_[i]);
  }
}

void ReaderScreen::buildBody() {
  body_.set_vexpand(true);
  body_.set_hexpand(true);
  body_.set_transition_type(Gtk::StackTransitionType::NONE);

  loading_.set_halign(Gtk::Align::CENTER);
  loading_.set_valign(Gtk::Align::CENTER);
  spinner_.set_size_request(24, 24);
  loading_.append(spinner_);
  loadingLabel_.add_css_class("dim-label");
  loading_.append(loadingLabel_);
  body_.add(loading_, kLoadingPage);
  body_.add(problem_, kProblemPage);

  readingLine_.set_margin_start(16);
  readingLine_.set_margin_end(16);
  readingLine_.set_margin_top(9);
  readingLine_.set_margin_bottom(9);
  readingLine_.set_halign(Gtk::Align::FILL);
  readingLine_.set_hexpand(true);
  readingLine_.set_visible(false);
  readingLineDivider_.set_visible(false);
  page_.append(readingLine_);
  page_.append(readingLineDivider_);
  Gtk::Widget& view = webView_.widget();
  view.set_hexpand(true);
  view.set_vexpand(true);
  // GTK takes only a child without a parent, so the previous screen must have released the view by
  // now. It comes after the reading line's slot and divider, which keeps them above the page.
  page_.append(view);
  body_.add(page_, kArticlePage);
  append(body_);
}

void ReaderScreen::setReadingLine(Gtk::Widget& line) {
  readingLine_.append(line);
  readingLine_.set_visible(true);
  readingLineDivider_.set_visible(true);
}

// Only the header depends on this flag. No request is emitted here, so the window's answer cannot
// start another round.
void ReaderScreen::setFullWindowReading(bool fullWindow) {
  if (fullWindowReading_ == fullWindow) return;
  fullWindowReading_ = fullWindow;
  refreshHeader();
}

void ReaderScreen::refresh() {
  refreshHeader();
  refreshBody();
  refreshAlert();
}

void ReaderScreen::refreshHeader() {
  const std::string language = model_->settings().localeIdentifier();
  const std::string title = L("阅读");
  setText(title_, title);
  Typography::apply(title_, Typography::font(nullptr, Typography::kHeadlineSize, Pango::Weight::SEMIBOLD),
                    Typography::languageOfText(title, language));

  // The picker: its entries follow the interface language, its selection the mode.
  modePicker_.set_visible(model_->showsModePicker());
  const std::vector<std::string> labels = ReaderActions::modeLabels();
  // The entries are compared first because replacing them disturbs the selection; in practice they
  // differ on the first refresh and after a change of interface language.
  bool same = modeLabels_->get_n_items() == labels.size();
  for (std::size_t i = 0; same && i < labels.size(); ++i) {
    same = modeLabels_->get_string(static_cast<guint>(i)).raw() == labels[i];
  }
  // Replacing entries and selecting one can both notify a new selection. While the flag is up
  // onModeSelected() ignores it; otherwise the picker's own update would be taken for the reader's
  // choice and change the model's mode.
  settingPicker_ = true;
  if (!same) {
    std::vector<Glib::ustring> entries(labels.begin(), labels.end());
    modeLabels_->splice(0, modeLabels_->get_n_items(), entries);
  }
  const auto selected = static_cast<guint>(ReaderActions::modeIndex(model_->mode()));
  if (modePicker_.get_selected() != selected) modePicker_.set_selected(selected);
  settingPicker_ = false;
  const std::string pickerHelp = L("阅读语言");
  if (helpText(modePicker_).raw() != pickerHelp) setHelpText(modePicker_, pickerHelp);

  for (const ReaderAction& action : ReaderActions::describe(*model_, fullWindowReading_)) {
    Gtk::Button& button = this->button(action.kind);
    button.set_visible(action.shown);
    const char* icon = SymbolTable::iconName(action.symbol);
    if (button.get_icon_name() != icon) button.set_icon_name(icon);
    if (helpText(button).raw() != action.help) {
      setHelpText(button, action.help);
      // The label is the button's name; the help text only its tooltip where the two differ.
      if (action.label != action.help) setAccessibleLabel(button, action.label);
    }
  }
}

// Loading comes before a problem and a problem before the article, so an old message cannot show
// while the body is still being prepared. The spinner runs only in the first case.
void ReaderScreen::refreshBody() {
  const std::string language = model_->settings().localeIdentifier();
  if (model_->loading()) {
    const std::string text = L("正在整理正文…");
    setText(loadingLabel_, text);
    Typography::apply(loadingLabel_, Typography::font(nullptr, Typography::kBodySize),
                      Typography::languageOfText(text, language));
    spinner_.start();
    body_.set_visible_child(kLoadingPage);
    return;
  }
  spinner_.stop();
  if (const auto& problem = model_->bodyProblem()) {
    problem_.set("doc.text", L("正文暂不可用"), *problem, language);
    body_.set_visible_child(kProblemPage);
    return;
  }
  body_.set_visible_child(kArticlePage);
  // Given up to the next article's screen: this one shows nothing more in it.
  if (!released_) webView_.update(model_->page(colorScheme_.current()));
}

// The model's flag decides whether the question is open. One already showing is updated in place,
// so that a change of language reaches it without asking twice.
void ReaderScreen::refreshAlert() {
  if (!model_->confirmingDeletion()) {
    alerts_.withdraw();
    return;
  }
  if (alerts_.showing()) {
    alerts_.update(ReaderActions::deletionAlert());
    return;
  }
  alerts_.show(ReaderActions::deletionAlert(), [this](const std::string& response) {
    // May be the last thing this screen does: a deletion closes the reader.
    model_->answerDeletion(response);
  });
}

// `shown_` is set at every mapping so that each unmapping has its counterpart, but appear() runs
// only at the first.
void ReaderScreen::onMap() {
  shown_ = true;
  if (appeared_) return;
  appeared_ = true;
  // Once per screen: a screen is made for one opened article and goes with it.
  spawn(model_->appear());
}

// The flag is cleared before the steps run, so the destructor does not run them a second time
// after an ordinary unmapping.
void ReaderScreen::onUnmap() {
  if (!std::exchange(shown_, false)) return;
  model_->disappear();
}

void ReaderScreen::onModeSelected() {
  if (settingPicker_) return;
  const guint selected = modePicker_.get_selected();
  // With nothing selected GTK reports its invalid position, the largest guint, which this check
  // drops. A valid index maps straight to a mode, as the labels were made in the order of
  // kAllCases.
  if (selected >= reading_mode::kAllCases.size()) return;
  model_->setMode(reading_mode::kAllCases[selected]);
}

// No button is changed here: the store or the window answers, and the refresh that follows shows
// the new state. For full-window reading, a screen at false emits true and stays at false until
// setFullWindowReading(true) arrives.
void ReaderScreen::onAction(ReaderAction::Kind kind) {
  using Kind = ReaderAction::Kind;
  switch (kind) {
    case Kind::star: model_->toggleStar(); return;
    case Kind::readLater: model_->toggleReadLater(); return;
    case Kind::read: model_->toggleRead(); return;
    case Kind::remove: model_->requestDeletion(); return;
    case Kind::browser:
      // The address is asked for again at the press, so nothing opens when there is none.
      if (auto url = model_->browserURL()) openInBrowser_(url->text());
      return;
    case Kind::fullWindow: fullWindowRequested_.emit(!fullWindowReading_); return;
  }
}

}  // namespace vennic
