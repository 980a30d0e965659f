// Which face Pango picks for Han text in real labels under a virtual display: the interface
// language and the marks decide, not the process locale (the tests run in the "C" locale, where
// fontconfig's own fallback is the Japanese face).
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <chrono>
#include <memory>
#include <string>

#include "han_face.h"
#include "widgets/text_language.h"

namespace vennic {
namespace {

using test::hanFace;
using test::isSimplified;

std::string hanFace(Gtk::Label& label) { return hanFace(label.gobj()); }

void settle() {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
}

class TextLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check()) GTEST_SKIP() << "no display";
    Gtk::init_gtkmm_internals();
    window_ = std::make_unique<Gtk::Window>();
    box_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    window_->set_child(*box_);
  }
  void TearDown() override {
    TextLanguage::setInterfaceLanguage("");
    window_.reset();
  }

  // Made once GTK is up.
  std::unique_ptr<Gtk::Window> window_;
  Gtk::Box* box_ = nullptr;  // owned by the window
};

TEST(TextLanguageTags, ChineseMapsToTheRegionsFontconfigKnows) {
  struct Case {
    const char* tag;
    const char* pango;
  };
  const Case cases[] = {
      {"zh-Hans", "zh-cn"}, {"zh", "zh-cn"},         {"zh-CN", "zh-cn"},      {"zh_SG.UTF-8", "zh-cn"},
      {"zh-Hant", "zh-tw"}, {"zh-TW", "zh-tw"},      {"zh-Hant-HK", "zh-hk"}, {"zh_MO", "zh-hk"},
      {"en", "en"},         {"pt_BR.UTF-8", "pt-br"}, {"ja", "ja"},         {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(std::string(TextLanguage::pangoLanguage(c.tag).get_string()), c.pango);
  }
}

TEST_F(TextLanguageTest, HanTextTakesSimplifiedFormsFromTheInterfaceLanguageOrAMark) {
  TextLanguage::setInterfaceLanguage(TextLanguage::kChinese);
  Gtk::Label interfaceText("将；");
  box_->append(interfaceText);

  // An English interface showing a title the routing calls Chinese, inside a marked row.
  Gtk::Box row;
  Gtk::Label title("将进酒；");
  row.append(title);
  box_->append(row);
  TextLanguage::mark(row, TextLanguage::kChinese);

  window_->present();
  settle();
  EXPECT_TRUE(isSimplified(hanFace(interfaceText))) << hanFace(interfaceText);

  TextLanguage::setInterfaceLanguage("en");  // the open window follows at once
  EXPECT_EQ(TextLanguage::languageOf(interfaceText), "en");
  EXPECT_EQ(TextLanguage::languageOf(title), TextLanguage::kChinese);
  EXPECT_TRUE(isSimplified(hanFace(title))) << hanFace(title);

  // A label realized later in a marked container, and a restyled one, keep the forms.
  Gtk::Label later("将");
  row.append(later);
  title.add_css_class("title-1");
  settle();
  EXPECT_TRUE(isSimplified(hanFace(later))) << hanFace(later);
  EXPECT_TRUE(isSimplified(hanFace(title))) << hanFace(title);

  TextLanguage::setInterfaceLanguage(TextLanguage::kChinese);
  EXPECT_TRUE(isSimplified(hanFace(interfaceText))) << hanFace(interfaceText);
  window_->close();
}

TEST_F(TextLanguageTest, ALayoutDrawnByHandTakesTheLanguageItIsGiven) {
  auto layout = box_->create_pango_layout("将；");
  TextLanguage::apply(*layout, TextLanguage::kChinese);
  TextLanguage::apply(*layout, TextLanguage::kChinese);  // replaces, never piles up
  EXPECT_TRUE(isSimplified(hanFace(layout->gobj()))) << hanFace(layout->gobj());
  int languages = 0;
  PangoAttrIterator* iter = pango_attr_list_get_iterator(pango_layout_get_attributes(layout->gobj()));
  GSList* attributes = pango_attr_iterator_get_attrs(iter);
  for (GSList* at = attributes; at; at = at->next) {
    languages += static_cast<PangoAttribute*>(at->data)->klass->type == PANGO_ATTR_LANGUAGE;
  }
  g_slist_free_full(attributes, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
  pango_attr_iterator_destroy(iter);
  EXPECT_EQ(languages, 1);
}

}  // namespace
}  // namespace vennic
