// Every symbol the windows name has an icon: Adwaita's, or one drawn for the program in the bundle.
#include <adwaita.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <gtest/gtest.h>

#include "window_start.h"

#include "widgets/help_text.h"
#include "widgets/symbol_table.h"
#include "widgets/widget_style.h"

namespace vennic {
namespace {

TEST(SymbolTable, everySymbolHasAnIconInTheTheme) {
  test::startWindows();
  auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
  for (const auto& [symbol, icon] : SymbolTable::kSymbols) {
    EXPECT_TRUE(theme->has_icon(icon)) << symbol << " → " << icon;
  }
  EXPECT_STREQ(SymbolTable::iconName("no.such.symbol"), "image-missing");

  // Help text: a tooltip that never wraps, and the accessible name.
  Gtk::Button button;
  setHelpText(button, "添加订阅");
  EXPECT_TRUE(button.get_has_tooltip());
  EXPECT_EQ(helpText(button), "添加订阅");
  char* problem = gtk_test_accessible_check_property(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                     "添加订阅");
  EXPECT_EQ(problem, nullptr) << problem;
  g_free(problem);
}

}  // namespace
}  // namespace vennic
