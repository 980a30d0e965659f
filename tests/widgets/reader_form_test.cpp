/*
 * Checks a form section's header and row bookkeeping, then a picker bound to a boolean through a
 * getter and setter. Both tests build real widgets, so the shared fixture must start GTK first.
 */
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>

#include "widgets/reader_form_layout.h"
#include "widgets/reader_form_section.h"
#include "widgets/reader_settings_picker.h"

namespace vennic {
namespace {

class ReaderFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // gtk_init_check returns false without a display instead of aborting, and a skip in SetUp
    // keeps the test body from running.
    if (!gtk_init_check()) GTEST_SKIP() << "no display";
    Gtk::init_gtkmm_internals();
  }
};

TEST_F(ReaderFormTest, SectionTitlesKeepTheirCaseAndRowsHide) {
  ReaderFormLayout form;
  auto* section = Gtk::make_managed<ReaderFormSection>("iCloud 同步");
  form.append(*section);
  auto* header = dynamic_cast<Gtk::Label*>(section->get_first_child());
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->get_text(), "iCloud 同步");
  Gtk::Label control("x");
  auto& first = section->addLabeledRow("a", control);
  section->addCaption("b");
  first.set_visible(false);
  // The labelled row and the caption both count, the header doesn't; hiding the first leaves 1
  // visible.
  EXPECT_EQ(section->rows().size(), 2u);
  EXPECT_EQ(section->visibleRows().size(), 1u);
}

TEST_F(ReaderFormTest, APickerOverABooleanShowsAndWritesItsTag) {
  bool serif = false;
  ReaderSettingsPicker<bool> picker({{true, "衬线字体"}, {false, "系统字体"}}, [&] { return serif; },
                                    [&](bool value) { serif = value; });
  EXPECT_EQ(picker.selectedText(), "系统字体");  // shows the bound value, writes nothing
  EXPECT_FALSE(serif);
  picker.set_selected(0);
  EXPECT_TRUE(serif);
  // The setter isn't involved here, so the picker stays on index 0 until refresh rereads the
  // getter and finds false at index 1.
  serif = false;  // changed elsewhere
  picker.refresh();
  EXPECT_EQ(picker.get_selected(), 1u);
  EXPECT_FALSE(serif);
}

}  // namespace
}  // namespace vennic
