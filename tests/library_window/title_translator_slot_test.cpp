#include "library_window/title_translator_slot.h"

#include <gtest/gtest.h>

#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "platform/fake_translation_service.h"
#include "wait_until.h"
#include "window_test_support.h"

namespace vennic {
namespace {

using test::makeArticle;
using test::makeFeed;

// The title translator in a slot of its own, over a window state listing Spanish articles of a
// subscription set to "always" beside English ones, under the English interface.
class TitleTranslatorSlotTest : public test::WindowStateTest {
 protected:
  void SetUp() override {
    if (!gtk_init_check()) GTEST_SKIP() << "no display";
    Gtk::init_gtkmm_internals();
    WindowStateTest::SetUp();
    settings_->setInterfaceLanguage(InterfaceLanguage::english);
    settings_->setRefreshOnLaunch(false);
    articles = {makeArticle(spanish, "s1", "El gobierno anuncia nuevas medidas para mejorar la economía del país"),
                makeArticle(english, "e1", "The government announces new measures for the economy"),
                makeArticle(spanish, "s2", "Los vecinos de la ciudad celebran la llegada del verano con una fiesta")};
    setLibrary({spanish, english}, articles);
    open(std::string("all"));
  }
  void TearDown() override {
    window.reset();
    translatorSlot.reset();
    slot.reset();
    settings_->setInterfaceLanguage(InterfaceLanguage::chinese);
    WindowStateTest::TearDown();
  }

  void show() {
    slot = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    translatorSlot = std::make_unique<TitleTranslatorSlot>(*state_, *slot, &translator);
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(320, 120);
    window->set_child(*slot);
    window->present();
  }
  std::size_t translated() {
    std::size_t count = 0;
    for (const Article& article : store_->articles()) count += store_->translatedTitle(article, "en").has_value();
    return count;
  }
  bool idle() { return !translatorSlot->queue().busy() && translator.waiting() == 0; }

  Feed spanish = makeFeed("https://es.example/feed", "Noticias", TranslationPolicy::always);
  Feed english = makeFeed("https://en.example/feed", "News", TranslationPolicy::automatic);
  std::vector<Article> articles;
  FakeTranslationService translator{std::vector<TranslationConfiguration>{{"es", "en"}}};
  std::unique_ptr<Gtk::Box> slot;  // made once GTK has started
  std::unique_ptr<TitleTranslatorSlot> translatorSlot;
  std::unique_ptr<Gtk::Window> window;
};

TEST_F(TitleTranslatorSlotTest, TranslatesTheListedTitlesAndPausesWithTheWindow) {
  show();
  ASSERT_TRUE(waitUntil([&] { return translated() == 2 && idle(); }));
  EXPECT_EQ(store_->translatedTitle(articles[0], "en"), "[en] " + articles[0].title);
  EXPECT_FALSE(store_->translatedTitle(articles[1], "en")) << "already in the interface language";

  // The reader on screen pauses the queue; a new article waits for it to close.
  state_->setReaderVisible(true);
  EXPECT_TRUE(translatorSlot->queue().paused());
  articles.push_back(makeArticle(spanish, "s3", "Crece el turismo en las playas del sur durante el invierno"));
  setLibrary({spanish, english}, articles);
  EXPECT_EQ(translatorSlot->queue().articles().size(), 4u) << "the listing is handed on as it changes";
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(translatorSlot->queue().busy());
  EXPECT_EQ(translated(), 2u);
  state_->setReaderVisible(false);
  ASSERT_TRUE(waitUntil([&] { return translated() == 3 && idle(); }));

  // Select mode pauses it too.
  state_->toggleSelecting();
  EXPECT_TRUE(translatorSlot->queue().paused());
  state_->toggleSelecting();
  EXPECT_FALSE(translatorSlot->queue().paused());

  // The list column going away (reading fills the window) takes the queue off screen.
  slot->set_visible(false);
  ASSERT_TRUE(waitUntil([&] { return !translatorSlot->strip().get_mapped(); }));
  EXPECT_FALSE(translatorSlot->queue().configuration());
}

}  // namespace
}  // namespace vennic
