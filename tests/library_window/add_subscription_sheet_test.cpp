// The add sheet as the library window opens it from the sidebar's add button, under a virtual
// display: real clicks and keys through xdotool, discovery and subscription over a loopback server
// that can hold its answer, and screenshots of editing, choosing and failed in both languages, light
// and dark.
#include <adwaita.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feeds/feed_client.h"
#include "feeds/loopback_server.h"
#include "library/app_settings.h"
#include "library/library_store.h"
#include "library_window/add_subscription_sheet.h"
#include "library_window/library_view.h"
#include "platform/defaults.h"
#include "widgets/help_text.h"
#include "widgets/text_language.h"

#include "han_face.h"
#include "library/store_test_support.h"
#include "screenshot.h"
#include "widget_tree.h"

// Last: Xlib defines names that the C++ headers use.
#include "library_window/window_driver.h"

namespace vennic {
namespace {

using testing::LoopbackServer;

using test::settle;
using test::waitUntil;
using test::WindowDriver;

// A click at (x, y) of `widget`, its centre when negative, in whatever window holds it.
bool click(Gtk::Widget& widget, double x = -1, double y = -1) {
  auto* window = GTK_WINDOW(gtk_widget_get_native(widget.gobj()));
  const bool done = WindowDriver(window).click(widget, x < 0 ? widget.get_width() / 2.0 : x,
                                               y < 0 ? widget.get_height() / 2.0 : y);
  settle();
  return done;
}

bool key(Gtk::Window& window, const std::string& name) {
  WindowDriver driver(window);
  const bool done = driver.focus() && driver.key(name);
  settle();
  return done;
}

bool type(Gtk::Window& window, const std::string& text) {
  WindowDriver driver(window);
  const bool done = driver.focus() && driver.run("type --delay 4 " + text);
  settle();
  return done;
}

std::string page(const std::vector<std::pair<std::string, std::string>>& links) {
  std::string html = "<html><head><title>Site</title>";
  for (const auto& [title, path] : links) {
    html += "<link rel=\"alternate\" type=\"application/atom+xml\" title=\"" + title + "\" href=\"" + path + "\">";
  }
  return html + "</head><body></body></html>";
}

std::string feed(const std::string& title) {
  return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title +
         "</title><item><guid>1</guid><title>First</title><link>/posts/1</link>"
         "<description>Body</description></item></channel></rss>";
}

const std::vector<std::pair<std::string, std::string>> kThreeFeeds = {
    {"每日新闻", "/news.xml"}, {"Notes", "/notes.xml"}, {"Comments", "/comments.xml"}};

class AddSubscriptionSheetTest : public test::StoreTest {
 protected:
  void SetUp() override {
    test::StoreTest::SetUp();
    if (!gtk_init_check()) GTEST_SKIP() << "no display";
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) GTEST_SKIP() << "not an X display";
    adw_init();
    Gtk::init_gtkmm_internals();
    // GTK's warnings name the hazards the sheet steps around (a focused field made insensitive,
    // controls removed while focused): any of them fails the test.
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    writeLibrary({}, {});
    settings_ = std::make_unique<AppSettings>(Defaults::standard());
    // As the application does: every text in the interface language, Han in its Simplified forms.
    TextLanguage::setInterfaceLanguage(settings_->localeIdentifier());
    languageConnection_ = settings_->signalChanged.connect([this](AppSettings::Setting) {
      TextLanguage::setInterfaceLanguage(settings_->localeIdentifier());
    });
    store_ = std::make_unique<LibraryStore>(folder_, FeedClient::feedFetch());
    server_ = std::make_unique<LoopbackServer>();
    for (const auto& [title, path] : kThreeFeeds) server_->on(path, LoopbackServer::Response{200, feed(title)});

    settings_->setRefreshOnLaunch(false);

    window_ = std::make_unique<Gtk::Window>();
    window_->set_titlebar(*Gtk::make_managed<Gtk::Box>());
    window_->set_default_size(1120, 700);
    view_ = std::make_unique<LibraryView>(std::string("unread"), *store_, *settings_, Defaults::standard());
    window_->set_child(*view_);
    // Counts the presses that reach the main window, before any of its widgets sees them.
    auto presses = Gtk::GestureClick::create();
    presses->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    presses->signal_pressed().connect([this](int, double, double) { ++windowPresses_; });
    view_->add_controller(presses);
    window_->present();
    ASSERT_TRUE(waitUntil([this] { return view_->get_mapped() && view_->sidebar().addButton().get_width() > 0; }));
    ASSERT_TRUE(WindowDriver(*window_).focus());
    settle();
  }
  void TearDown() override {
    languageConnection_.disconnect();
    if (view_) window_->unset_child();
    view_.reset();
    window_.reset();
    settle();
    server_.reset();
    store_.reset();
    settings_.reset();
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
    test::StoreTest::TearDown();
  }

  // The sheet of this presentation; null once it has closed.
  AddSubscriptionSheet* current() { return view_ ? view_->addSheet() : nullptr; }
  bool showingAdd() { return view_->state().showingAdd(); }

  // Opens the sheet as the user does, with the sidebar's add button; false when none opened.
  bool openSheet() {
    EXPECT_EQ(current(), nullptr);
    EXPECT_TRUE(click(view_->sidebar().addButton()));
    const bool opened = waitUntil([this] {
      return current() && current()->addButton().get_mapped() && current()->get_height() > 0;
    });
    settle();
    return opened;
  }

  // A click on the main window where no sheet stands, whichever way it is placed: its far corner.
  bool clickMainWindow() {
    return click(*view_, view_->get_width() - 12, view_->get_height() - 12);
  }

  // Whether the page shows `line` whole, above the footer's divider and below the header's.
  bool inView(Gtk::Widget& line) {
    graphene_rect_t shown;
    graphene_rect_t footer;
    graphene_rect_t header;
    if (!gtk_widget_compute_bounds(line.gobj(), GTK_WIDGET(current()->gobj()), &shown) ||
        !gtk_widget_compute_bounds(GTK_WIDGET(current()->cancelButton().gobj()), GTK_WIDGET(current()->gobj()), &footer) ||
        !gtk_widget_compute_bounds(GTK_WIDGET(current()->closeButton().gobj()), GTK_WIDGET(current()->gobj()), &header)) {
      return false;
    }
    return shown.origin.y > header.origin.y + header.size.height &&
           shown.origin.y + shown.size.height < footer.origin.y - 20;
  }

  bool fieldFocused() {
    Gtk::Widget* focus = current()->get_focus();
    return focus && (focus == &current()->addressField() || focus->is_ancestor(current()->addressField()));
  }

  void shoot(const std::string& name) {
    settle();
    EXPECT_TRUE(test::saveScreenshot(*current(), name)) << name;
  }

  std::unique_ptr<AppSettings> settings_;
  sigc::connection languageConnection_;
  std::unique_ptr<LibraryStore> store_;
  std::unique_ptr<LoopbackServer> server_;
  std::unique_ptr<Gtk::Window> window_;
  std::unique_ptr<LibraryView> view_;
  int windowPresses_ = 0;
};

TEST_F(AddSubscriptionSheetTest, KeysClicksAndARunThatCannotBeInterrupted) {
  auto site = LoopbackServer::Response{200, page(kThreeFeeds), {{"Content-Type", "text/html"}}};
  site.held = true;
  server_->on("/", site);
  ASSERT_TRUE(clickMainWindow());
  ASSERT_EQ(windowPresses_, 1);  // the main window takes clicks until the sheet opens over it

  ASSERT_TRUE(openSheet());
  AddSubscriptionSheet& sheet = *current();
  EXPECT_TRUE(showingAdd());
  EXPECT_FALSE(sheet.get_resizable());
  EXPECT_TRUE(sheet.get_modal());
  EXPECT_EQ(sheet.get_transient_for(), window_.get());
  EXPECT_EQ(helpText(sheet.closeButton()), "取消");
  EXPECT_FALSE(fieldFocused());
  EXPECT_EQ(sheet.addressField().get_placeholder_text(), "在此输入或粘贴地址");
  EXPECT_EQ(sheet.get_height(), 590);
  const int pressesBefore = windowPresses_;
  ASSERT_TRUE(clickMainWindow());
  EXPECT_EQ(windowPresses_, pressesBefore);

  // Return with nothing typed does nothing, with the field unfocused and focused.
  ASSERT_TRUE(key(sheet, "Return"));
  ASSERT_TRUE(click(sheet.addressRow(), 4, sheet.addressRow().get_height() / 2.0));  // the row's margin
  ASSERT_TRUE(waitUntil([&] { return fieldFocused(); }));
  EXPECT_EQ(sheet.addressField().get_placeholder_text(), "");
  EXPECT_TRUE(sheet.addressRow().has_css_class("focused"));
  ASSERT_TRUE(key(sheet, "Return"));
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_FALSE(sheet.state().adding());

  const std::string address = server_->url("/");
  ASSERT_TRUE(type(sheet, address));
  ASSERT_EQ(sheet.state().address(), address);
  shoot("add-sheet-editing-typed");
  ASSERT_TRUE(key(sheet, "Return"));
  ASSERT_TRUE(waitUntil([&] { return server_->heldCount() == 1; }));
  EXPECT_TRUE(sheet.state().adding());
  EXPECT_FALSE(fieldFocused());
  EXPECT_FALSE(sheet.addressRow().is_sensitive());
  EXPECT_TRUE(sheet.progressLine().get_visible());
  EXPECT_TRUE(waitUntil([&] { return inView(sheet.progressLine()); }));
  EXPECT_FALSE(sheet.errorLine().is_visible());
  shoot("add-sheet-adding");

  // Nothing closes the sheet while it works.
  ASSERT_TRUE(key(sheet, "Escape"));
  sheet.close();
  ASSERT_TRUE(click(sheet.closeButton()));
  ASSERT_TRUE(click(sheet.cancelButton()));
  settle();
  EXPECT_TRUE(sheet.get_visible());
  EXPECT_EQ(current(), &sheet);
  EXPECT_TRUE(showingAdd());

  server_->release();
  ASSERT_TRUE(waitUntil([&] { return sheet.state().choosing(); }));
  ASSERT_TRUE(waitUntil([&] { return sheet.get_height() == 650; })) << sheet.get_height();
  EXPECT_TRUE(sheet.candidatesSection().get_visible());
  EXPECT_EQ(sheet.candidatesPicker().selectedText(), "每日新闻 \u00b7 " + server_->url("/news.xml"));
  EXPECT_EQ(server_->requestCount("/"), 1u);

  // An edit drops the choice, and the next try fails in the red line.
  ASSERT_TRUE(click(sheet.addressField()));
  ASSERT_TRUE(key(sheet, "End"));
  ASSERT_TRUE(type(sheet, "missing"));
  ASSERT_TRUE(waitUntil([&] { return sheet.get_height() == 590; })) << sheet.get_height();
  EXPECT_FALSE(sheet.candidatesSection().get_visible());
  ASSERT_TRUE(key(sheet, "Return"));
  ASSERT_TRUE(waitUntil([&] { return sheet.state().error().has_value(); }));
  EXPECT_TRUE(sheet.errorLine().is_visible());
  EXPECT_EQ(sheet.errorLine().get_text(), "订阅服务器返回 HTTP 404。");
  EXPECT_TRUE(waitUntil([&] { return inView(sheet.errorLine()); }));
  EXPECT_FALSE(sheet.progressLine().get_visible());
  EXPECT_TRUE(store_->feeds().empty());

  // Once it is idle, Escape cancels: the window hears of it and lets the sheet go.
  ASSERT_TRUE(key(sheet, "Escape"));
  ASSERT_TRUE(waitUntil([&] { return !showingAdd(); }));
  EXPECT_EQ(current(), nullptr);
  EXPECT_TRUE(store_->feeds().empty());
}

TEST_F(AddSubscriptionSheetTest, SubscribesToTheChosenFeedAndEveryPresentationStartsAfresh) {
  server_->on("/", LoopbackServer::Response{200, page(kThreeFeeds), {{"Content-Type", "text/html"}}});
  settings_->setDefaultPolicy(TranslationPolicy::always);
  ASSERT_TRUE(openSheet());
  AddSubscriptionSheet& first = *current();
  EXPECT_EQ(first.policyPicker().selectedText(), "翻译非中文内容");
  first.addressField().set_text("  " + server_->url("/"));
  first.addButton().activate();
  ASSERT_TRUE(waitUntil([&] { return first.state().choosing(); }));
  first.candidatesPicker().set_selected(1);
  first.policyPicker().set_selected(2);
  EXPECT_EQ(first.state().candidateID(), server_->url("/notes.xml"));

  first.addButton().activate();
  ASSERT_TRUE(waitUntil([&] { return !showingAdd(); }));
  EXPECT_EQ(current(), nullptr);
  ASSERT_EQ(store_->feeds().size(), 1u);
  EXPECT_EQ(store_->feeds()[0].url.text(), server_->url("/notes.xml"));
  EXPECT_EQ(store_->feeds()[0].title, "Notes");
  EXPECT_EQ(store_->feeds()[0].policy, TranslationPolicy::disabled);
  EXPECT_EQ(server_->requestCount("/"), 1u);

  // The next presentation knows nothing of the last, and takes the default policy as it is now.
  settings_->setDefaultPolicy(TranslationPolicy::automatic);
  ASSERT_TRUE(openSheet());
  AddSubscriptionSheet& second = *current();
  EXPECT_EQ(second.addressField().get_text(), "");
  EXPECT_EQ(second.policyPicker().selectedText(), "自动：英文译为中文");
  EXPECT_FALSE(second.candidatesSection().get_visible());
  EXPECT_FALSE(second.addButton().is_sensitive());
  EXPECT_EQ(second.get_height(), 590);
}

// The main window closes while the store fetches the chosen feed: the sheet goes with it, and the
// store finishes the subscription by itself.
TEST_F(AddSubscriptionSheetTest, ARunOutlivesTheWindowsAndTheStoreFinishes) {
  int loads = 0;
  server_->on("/feed.xml", [&loads](const LoopbackServer::Request&) {
    LoopbackServer::Response response{200, feed("Solo")};
    response.held = ++loads == 2;  // discovery's load goes through, the store's fetch waits
    return response;
  });
  ASSERT_TRUE(openSheet());
  AddSubscriptionSheet& sheet = *current();
  sheet.addressField().set_text(server_->url("/feed.xml"));
  sheet.addButton().activate();
  ASSERT_TRUE(waitUntil([&] { return server_->heldCount() == 1; }));
  ASSERT_TRUE(sheet.state().adding());
  window_->unset_child();
  view_.reset();
  window_.reset();
  server_->release();
  ASSERT_TRUE(waitUntil([&] { return store_->feeds().size() == 1; }));
  EXPECT_EQ(store_->feeds()[0].title, "Solo");
}

// Editing, choosing and failed, in Chinese and in English (switched while the sheet is open, which
// relabels it), light and dark.
TEST_F(AddSubscriptionSheetTest, ScreenshotsInBothLanguagesLightAndDark) {
  server_->on("/", LoopbackServer::Response{200, page(kThreeFeeds), {{"Content-Type", "text/html"}}});
  const std::pair<const char*, AdwColorScheme> schemes[] = {{"light", ADW_COLOR_SCHEME_FORCE_LIGHT},
                                                            {"dark", ADW_COLOR_SCHEME_FORCE_DARK}};
  for (const auto& [schemeName, scheme] : schemes) {
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), scheme);
    settings_->setInterfaceLanguage(InterfaceLanguage::chinese);
    ASSERT_TRUE(openSheet());
    AddSubscriptionSheet& sheet = *current();
    for (const char* language : {"zh-Hans", "en"}) {
      SCOPED_TRACE(std::string(schemeName) + " " + language);
      if (std::string(language) == "en") {
        settings_->setInterfaceLanguage(InterfaceLanguage::english);
        ASSERT_TRUE(waitUntil([&] { return sheet.addButton().get_label() == "Add"; }));
        EXPECT_EQ(sheet.get_title(), "Add Subscription");
        // The address and the policy are the sheet's, not the controls': they survive.
        EXPECT_EQ(sheet.addressField().get_text(), "");
        EXPECT_EQ(sheet.policyPicker().selectedText(), "Automatic: English into Chinese");
      }
      const std::string prefix = std::string("add-sheet-") + schemeName + "-" + language + "-";
      sheet.addressField().set_text(server_->url("/"));
      sheet.addressField().grab_focus_without_selecting();
      shoot(prefix + "editing");
      sheet.addButton().activate();
      ASSERT_TRUE(waitUntil([&] { return sheet.state().choosing() && sheet.get_height() == 650; }));
      shoot(prefix + "choosing");
      // A site's Chinese title keeps the Simplified forms in an English interface too.
      std::string titleFace;
      for (Gtk::Label* label : test::findAll<Gtk::Label>(sheet.candidatesPicker())) {
        if (label->get_mapped() && label->get_text().find("每日新闻") != Glib::ustring::npos) {
          titleFace = test::hanFace(label->gobj());
        }
      }
      EXPECT_TRUE(test::isSimplified(titleFace)) << titleFace;
      sheet.addressField().set_text(server_->url("/missing"));
      sheet.addButton().activate();
      ASSERT_TRUE(waitUntil([&] { return sheet.state().error() && sheet.get_height() == 590; }));
      shoot(prefix + "failed");
      sheet.addressField().set_text("");
    }
    sheet.cancelButton().activate();
    ASSERT_TRUE(waitUntil([&] { return !showingAdd(); }));
  }
}

}  // namespace
}  // namespace vennic
