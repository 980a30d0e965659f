#include "library_window/library_view.h"

#include <gtkmm/windowhandle.h>

#include "layout/window_button_placement.h"
#include "library/app_settings.h"
#include "library/article_collection.h"
#include "library/library_store.h"
#include "library/localization.h"
#include "widgets/mac_action_bar.h"

namespace vennic {
namespace {

// The three-column layout's minimum, which the real library window imposes.
constexpr int kMinimumWidth = 792;
constexpr int kMinimumHeight = 360;
// A stand-in needs no more rows than fit a screen.
constexpr int kMaxListed = 200;

bool inSelection(const Article& article, const std::string& source) {
  auto collection = article_collection::fromRaw(source);
  if (!collection) return article.feedID.text() == source;
  switch (*collection) {
    case ArticleCollection::all: return true;
    case ArticleCollection::unread: return !article.isRead;
    case ArticleCollection::read: return article.isRead;
    case ArticleCollection::later: return article.isReadLater;
    case ArticleCollection::starred: return article.isStarred;
  }
  return false;
}

std::string replaceCount(std::string text, std::size_t count) {
  auto at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(count));
  return text;
}

}  // namespace

bool LibraryView::shouldRefreshAtLaunch(std::size_t articleCount, bool refreshOnLaunch,
                                        bool hasPersistenceError) {
  if (hasPersistenceError) return false;  // nothing may be written over the unreadable file
  return articleCount == 0 || refreshOnLaunch;
}

LibraryView::LibraryView(std::string source, LibraryStore& store, AppSettings& settings)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      source_(std::move(source)),
      store_(store),
      settings_(settings) {
  set_size_request(kMinimumWidth, kMinimumHeight);
  set_hexpand(true);
  set_vexpand(true);
  add_css_class("library-view");

  // The window has no title strip: this header moves it and, as the only column, carries both
  // sides of its buttons.
  auto* header = Gtk::make_managed<Gtk::WindowHandle>();
  auto* bar = Gtk::make_managed<MacActionBar>(10);
  title_.set_hexpand(true);
  title_.set_xalign(0);
  title_.add_css_class("heading");
  bar->append(title_);
  bar->appendButton("emblem-system-symbolic", L("设置"), "app.preferences");
  bar->showWindowButtons(WindowButtonPlacement::sidesFor({true}, 0));
  header->set_child(*bar);
  append(*header);

  summary_.set_xalign(0);
  summary_.set_margin_start(16);
  summary_.set_margin_bottom(8);
  summary_.add_css_class("dim-label");
  append(summary_);

  list_.set_selection_mode(Gtk::SelectionMode::NONE);
  list_.add_css_class("boxed-list");
  list_.set_margin_start(16);
  list_.set_margin_end(16);
  list_.set_margin_bottom(16);
  list_.set_valign(Gtk::Align::START);
  scroller_.set_child(list_);
  scroller_.set_vexpand(true);
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  append(scroller_);

  articlesConnection_ = store_.signalChanged(LibraryStore::Field::articles)
                            .connect(sigc::mem_fun(*this, &LibraryView::rebuild));
  languageConnection_ = settings_.signalChanged.connect([this](AppSettings::Setting setting) {
    if (setting == AppSettings::Setting::interfaceLanguage) rebuild();
  });
  mapConnection_ = signal_map().connect(sigc::mem_fun(*this, &LibraryView::onFirstMap));
  rebuild();
}

LibraryView::~LibraryView() {
  articlesConnection_.disconnect();
  languageConnection_.disconnect();
  mapConnection_.disconnect();
}

void LibraryView::onFirstMap() {
  if (appeared_) return;
  appeared_ = true;
  mapConnection_.disconnect();
  if (shouldRefreshAtLaunch(store_.articles().size(), settings_.refreshOnLaunch(),
                            store_.persistenceError().has_value())) {
    // The store outlives every window; the refresh needs nothing of this view.
    spawn(store_.refreshAll());
  }
}

void LibraryView::rebuild() {
  auto collection = article_collection::fromRaw(source_);
  std::string title = L("Vennic");
  if (collection == ArticleCollection::unread) title = L("未读");
  title_.set_text(title);

  while (auto* child = list_.get_first_child()) list_.remove(*child);
  std::size_t count = 0;
  listed_ = 0;
  for (const Article& article : store_.articles()) {
    if (!inSelection(article, source_)) continue;
    ++count;
    if (listed_ >= kMaxListed) continue;
    auto* label = Gtk::make_managed<Gtk::Label>(article.title.empty() ? L("无标题") : article.title);
    label->set_xalign(0);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    label->set_margin_start(12);
    label->set_margin_end(12);
    label->set_margin_top(8);
    label->set_margin_bottom(8);
    list_.append(*label);
    ++listed_;
  }
  summary_.set_text(replaceCount(L("%d 篇文章"), count));
  list_.set_visible(listed_ > 0);
}

}  // namespace vennic
