#include "library_window/add_subscription_sheet.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/application.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/listitem.h>
#include <gtkmm/separator.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stringobject.h>
#include <gtkmm/windowhandle.h>

#include "feeds/feed_discovery.h"
#include "library/app_settings.h"
#include "library/library_store.h"
#include "library/localization.h"
#include "widgets/help_text.h"
#include "widgets/reader_form_layout.h"
#include "widgets/reader_form_section.h"
#include "widgets/symbol_table.h"
#include "widgets/text_language.h"
#include "widgets/typography.h"
#include "widgets/widget_style.h"

namespace vennic {
namespace {

// Labels for a drop-down of long texts (a feed's title and address): the closed drop-down shortens
// its text at the end rather than widening the sheet; the open list wraps every entry in full.
Glib::RefPtr<Gtk::SignalListItemFactory> labelFactory(bool wrap) {
  auto factory = Gtk::SignalListItemFactory::create();
  factory->signal_setup().connect([wrap](const Glib::RefPtr<Gtk::ListItem>& item) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_xalign(0);
    if (wrap) {
      label->set_wrap(true);
      label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
      label->set_max_width_chars(60);
    } else {
      label->set_ellipsize(Pango::EllipsizeMode::END);
    }
    item->set_child(*label);
  });
  factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
    auto* label = dynamic_cast<Gtk::Label*>(item->get_child());
    auto text = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
    if (!label || !text) return;
    label->set_text(text->get_string());
    // A site's own title: a Chinese one keeps the Simplified forms in an English interface.
    Typography::setLanguage(*label, Typography::languageOfText(text->get_string().raw(),
                                                               TextLanguage::interfaceLanguage()));
  });
  return factory;
}

Gtk::Label& caption(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_wrap(true);
  label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  ReaderFormSection::styleCaption(*label);
  return *label;
}

Gtk::Widget& example(const std::string& title, const char* address) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
  box->append(caption(title));
  auto* value = Gtk::make_managed<Gtk::Label>(address);
  value->set_xalign(0);
  value->set_selectable(true);
  value->add_css_class("add-feed-example");
  box->append(*value);
  return *box;
}

}  // namespace

AddSubscriptionSheet::AddSubscriptionSheet(Gtk::Window& parent, LibraryStore& store,
                                           AppSettings& settings, std::function<void()> closed)
    : settings_(settings), closed_(std::move(closed)) {
  WidgetStyle::install(get_display());
  WidgetStyle::installSheet(get_display(), "library_window.css");
  LibraryStore* library = &store;
  state_ = std::make_unique<AddSubscriptionState>(
      [](Url url, CancellationToken cancel) { return FeedDiscovery::discover(std::move(url), std::move(cancel)); },
      [library](Url url, TranslationPolicy policy) { return library->add(std::move(url), policy); },
      // A finished run closes the sheet although it is still adding: past the close guard.
      [this] { set_visible(false); });
  state_->appear(settings_.defaultPolicy());

  set_transient_for(parent);
  // One of the application's windows, as the main window is: while the sheet has the focus the
  // application stays active and its shortcuts work.
  if (auto application = parent.get_application()) application->add_window(*this);
  set_modal(true);
  set_resizable(false);
  set_hide_on_close(true);
  set_default_size(kWidth, state_->height());
  add_css_class("add-feed-sheet");
  // No title strip, as on the main window: the sheet draws its own header.
  auto* titlebar = Gtk::make_managed<Gtk::Box>();
  titlebar->set_visible(false);
  set_titlebar(*titlebar);

  // A plain window ignores Escape: it cancels here, but only while "取消" may.
  auto shortcuts = Gtk::ShortcutController::create();
  shortcuts->add_shortcut(Gtk::Shortcut::create(
      Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
      Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
        if (!state_->canDismiss()) return false;
        cancel();
        return true;
      })));
  add_controller(shortcuts);

  connections_.push_back(signal_close_request().connect(
      sigc::mem_fun(*this, &AddSubscriptionSheet::onCloseRequest), false));
  connections_.push_back(signal_hide().connect(sigc::mem_fun(*this, &AddSubscriptionSheet::onHide)));
  connections_.push_back(state_->signalChanged.connect(sigc::mem_fun(*this, &AddSubscriptionSheet::update)));
  connections_.push_back(settings_.signalChanged.connect([this](AppSettings::Setting setting) {
    if (setting != AppSettings::Setting::interfaceLanguage || rebuildPending_) return;
    // Not inside the handler of whatever changed the language.
    rebuildPending_ = true;
    connections_.push_back(Glib::signal_idle().connect([this] {
      rebuildPending_ = false;
      build();
      return false;
    }));
  }));
  build();
}

AddSubscriptionSheet::~AddSubscriptionSheet() {
  for (auto& connection : controlConnections_) connection.disconnect();
  for (auto& connection : connections_) connection.disconnect();
}

void AddSubscriptionSheet::open() {
  present();
  // GTK gives the first field the focus at presentation; the sheet opens with it unfocused, so
  // that the field's prompt shows.
  unset_focus();
}

void AddSubscriptionSheet::build() {
  const bool hadFocus = entryFocus_ && entryFocus_->contains_focus();
  for (auto& connection : controlConnections_) connection.disconnect();
  controlConnections_.clear();
  revealPending_ = false;
  shownCandidates_.clear();

  set_title(L("添加订阅"));
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  page->add_css_class("add-feed-page");
  page->append(buildHeader());
  page->append(*Gtk::make_managed<Gtk::Separator>());

  auto* form = Gtk::make_managed<ReaderFormLayout>();
  form->set_vexpand(true);
  form->set_hexpand(true);
  form_ = form;
  // The error and progress lines come last, below the fold of a short sheet: once one appears and
  // the page has grown for it, the page scrolls to it; a choice of feeds shows from the top. Not
  // from inside the allocation that grew the page, which would not move it.
  connect(form->get_vadjustment()->signal_changed(), [this] {
    if (reveal_ == Reveal::none || revealPending_) return;
    revealPending_ = true;
    connect(Glib::signal_idle(), [this] {
      revealPending_ = false;
      scrollTo(reveal_);
      return false;
    });
  });

  auto* addressSection = Gtk::make_managed<ReaderFormSection>(L("网站或订阅地址"));
  addressSection->addRow(buildAddressRow());
  form->append(*addressSection);

  auto* examples = Gtk::make_managed<ReaderFormSection>(L("地址示例与说明"));
  examples->addRow(buildExamples());
  form->append(*examples);

  // Its entries follow the state's candidates (see update()).
  candidatesSection_ = Gtk::make_managed<ReaderFormSection>(L("找到多个订阅，请选择"));
  candidatesPicker_ = Gtk::make_managed<ReaderSettingsPicker<std::string>>(
      ReaderSettingsPicker<std::string>::Options{}, [this] { return state_->candidateID(); },
      [this](std::string id) { state_->setCandidateID(std::move(id)); });
  candidatesPicker_->set_factory(labelFactory(false));
  candidatesPicker_->set_list_factory(labelFactory(true));
  candidatesPicker_->set_hexpand(true);
  candidatesSection_->addLabeledRow(L("订阅源"), *candidatesPicker_);
  form->append(*candidatesSection_);

  auto* policySection = Gtk::make_managed<ReaderFormSection>(L("翻译方式"));
  ReaderSettingsPicker<TranslationPolicy>::Options policies;
  for (TranslationPolicy policy : translation_policy::kAllCases) {
    policies.emplace_back(policy, translation_policy::title(policy));
  }
  policyPicker_ = Gtk::make_managed<ReaderSettingsPicker<TranslationPolicy>>(
      std::move(policies), [this] { return state_->policy(); },
      [this](TranslationPolicy policy) { state_->setPolicy(policy); });
  policySection->addLabeledRow(L("此订阅"), *policyPicker_);
  form->append(*policySection);

  // The failure, exactly as the error words it, and selectable so that it can be copied.
  errorSection_ = Gtk::make_managed<ReaderFormSection>("");
  errorLabel_ = Gtk::make_managed<Gtk::Label>();
  errorLabel_->set_xalign(0);
  errorLabel_->set_wrap(true);
  errorLabel_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  errorLabel_->set_selectable(true);
  errorLabel_->set_use_markup(false);
  errorLabel_->add_css_class("add-feed-error");
  errorSection_->addRow(*errorLabel_);
  form->append(*errorSection_);

  progressSection_ = Gtk::make_managed<ReaderFormSection>("");
  auto* progress = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  spinner_ = Gtk::make_managed<Gtk::Spinner>();
  auto* progressText = Gtk::make_managed<Gtk::Label>(L("正在识别订阅并获取文章…"));
  progressText->set_xalign(0);
  progressText->set_wrap(true);
  progress->append(*spinner_);
  progress->append(*progressText);
  progressSection_->addRow(*progress);
  form->append(*progressSection_);

  page->append(*form);
  page->append(*Gtk::make_managed<Gtk::Separator>());
  page->append(buildFooter());
  // The old controls go with the old page: GTK must not hold one as its focus or default then.
  unset_focus();
  unset_default_widget();
  set_child(*page);

  set_default_widget(*addButton_);
  update();
  if (hadFocus) entry_->grab_focus_without_selecting();
}

Gtk::Widget& AddSubscriptionSheet::buildHeader() {
  auto* handle = Gtk::make_managed<Gtk::WindowHandle>();  // the sheet is moved by its header
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  header->add_css_class("add-feed-header");
  header->set_size_request(-1, kHeaderHeight);
  auto* title = Gtk::make_managed<Gtk::Label>(L("添加订阅"));
  title->add_css_class("add-feed-title");
  title->set_xalign(0);
  title->set_hexpand(true);
  title->set_valign(Gtk::Align::CENTER);
  header->append(*title);

  closeButton_ = Gtk::make_managed<Gtk::Button>();
  closeButton_->set_icon_name(SymbolTable::iconName("xmark"));
  closeButton_->add_css_class("add-feed-close");
  closeButton_->set_valign(Gtk::Align::CENTER);
  closeButton_->set_focus_on_click(false);
  setHelpText(*closeButton_, L("取消"));
  connect(closeButton_->signal_clicked(), [this] { cancel(); });
  header->append(*closeButton_);
  handle->set_child(*header);
  return *handle;
}

Gtk::Widget& AddSubscriptionSheet::buildAddressRow() {
  addressRow_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
  addressRow_->add_css_class("add-feed-address");
  addressRow_->set_size_request(-1, kAddressRowHeight);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(SymbolTable::iconName("link"));
  icon->add_css_class("dim-label");
  addressRow_->append(*icon);

  entry_ = Gtk::make_managed<Gtk::Entry>();
  entry_->set_has_frame(false);
  entry_->set_hexpand(true);
  entry_->set_valign(Gtk::Align::CENTER);
  entry_->set_text(state_->address());
  entry_->set_position(-1);
  // Return in the field is the sheet's default action, "添加"; the field submits nothing itself.
  entry_->set_activates_default(true);
  setAccessibleLabel(*entry_, L("网站或订阅地址"));
  connect(entry_->signal_changed(), [this] { state_->setAddress(entry_->get_text()); });
  addressRow_->append(*entry_);

  // The field keeps drawing its prompt while focused: the prompt and the row's outline follow
  // the focus here.
  entryFocus_ = Gtk::EventControllerFocus::create();
  connect(entryFocus_->signal_enter(), [this] { showFocus(true); });
  connect(entryFocus_->signal_leave(), [this] { showFocus(false); });
  entry_->add_controller(entryFocus_);
  showFocus(false);

  // A click anywhere in the row, its margins included, goes to the field.
  auto click = Gtk::GestureClick::create();
  connect(click->signal_pressed(), [this](int, double, double) {
    if (state_->adding() || entryFocus_->contains_focus()) return;
    entry_->grab_focus_without_selecting();
  });
  addressRow_->add_controller(click);
  return *addressRow_;
}

Gtk::Widget& AddSubscriptionSheet::buildExamples() {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
  box->set_margin_top(4);
  box->set_margin_bottom(4);
  box->append(example(L("网站首页示例"), kExampleSite));
  box->append(example(L("订阅源地址示例"), kExampleFeed));
  box->append(*Gtk::make_managed<Gtk::Separator>());
  auto* info = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(SymbolTable::iconName("info.circle"));
  icon->add_css_class("dim-label");
  icon->set_valign(Gtk::Align::START);
  info->append(*icon);
  auto& text = caption(L("可输入网站首页，自动寻找 RSS / Atom；也可以直接输入订阅地址。"));
  text.set_hexpand(true);
  info->append(text);
  box->append(*info);
  return *box;
}

Gtk::Widget& AddSubscriptionSheet::buildFooter() {
  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
  footer->add_css_class("add-feed-footer");
  auto* space = Gtk::make_managed<Gtk::Box>();
  space->set_hexpand(true);
  footer->append(*space);
  cancelButton_ = Gtk::make_managed<Gtk::Button>(L("取消"));
  connect(cancelButton_->signal_clicked(), [this] { cancel(); });
  footer->append(*cancelButton_);
  addButton_ = Gtk::make_managed<Gtk::Button>(L("添加"));
  addButton_->add_css_class("suggested-action");
  connect(addButton_->signal_clicked(), [this] { startAdd(); });
  footer->append(*addButton_);
  return *footer;
}

void AddSubscriptionSheet::update() {
  const AddSubscriptionState& state = *state_;
  if (state.candidates() != shownCandidates_) {
    shownCandidates_ = state.candidates();
    // Title and address as found, in every language.
    ReaderSettingsPicker<std::string>::Options options;
    for (const DiscoveredFeed& feed : shownCandidates_) {
      options.emplace_back(feed.id(), feed.title + " \u00b7 " + feed.id());
    }
    candidatesPicker_->setOptions(std::move(options));
  }
  candidatesPicker_->refresh();
  policyPicker_->refresh();

  reveal_ = Reveal::none;
  if ((state.error() && !errorSection_->get_visible()) || (state.adding() && !progressSection_->get_visible())) {
    reveal_ = Reveal::end;
  } else if (state.choosing() && !candidatesSection_->get_visible()) {
    reveal_ = Reveal::start;
  }
  candidatesSection_->set_visible(state.choosing());
  errorSection_->set_visible(state.error().has_value());
  errorLabel_->set_text(state.error().value_or(""));
  progressSection_->set_visible(state.adding());
  scrollTo(reveal_);
  if (state.adding()) {
    spinner_->start();
  } else {
    spinner_->stop();
  }

  // GTK warns when a focused field turns insensitive: the focus leaves it first.
  if (state.adding() && entryFocus_->contains_focus()) unset_focus();
  addressRow_->set_sensitive(!state.adding());
  closeButton_->set_sensitive(state.canDismiss());
  cancelButton_->set_sensitive(state.canDismiss());
  addButton_->set_sensitive(state.canAdd());

  int width = 0;
  int height = 0;
  get_default_size(width, height);
  if (height != state.height()) set_default_size(kWidth, state.height());
}

void AddSubscriptionSheet::scrollTo(Reveal where) {
  auto adjustment = form_->get_vadjustment();
  if (where == Reveal::start) adjustment->set_value(adjustment->get_lower());
  if (where == Reveal::end) adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
}

void AddSubscriptionSheet::showFocus(bool focused) {
  entry_->set_placeholder_text(focused ? Glib::ustring() : Glib::ustring(L("在此输入或粘贴地址")));
  if (focused) {
    addressRow_->add_css_class("focused");
  } else {
    addressRow_->remove_css_class("focused");
  }
}

void AddSubscriptionSheet::cancel() {
  if (state_->canDismiss()) set_visible(false);
}

void AddSubscriptionSheet::startAdd() {
  // Neither kept nor cancelled: the state's guard ends the run's part in the sheet when it goes.
  spawn(state_->add());
}

bool AddSubscriptionSheet::onCloseRequest() {
  // The window manager's close and Alt+F4 wait, as "取消" does, until the run has ended.
  return !state_->canDismiss();
}

void AddSubscriptionSheet::onHide() {
  if (closedReported_) return;
  closedReported_ = true;
  // From the main loop, so that the owner may destroy the sheet in its handler.
  connections_.push_back(Glib::signal_idle().connect([this] {
    // Taken out first: the owner may destroy the sheet, and with it `closed_`, while it runs.
    auto closed = std::move(closed_);
    if (closed) closed();
    return false;
  }));
}

}  // namespace vennic
