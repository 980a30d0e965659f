/*
 * Feeds a ListFocusRule the window's active state and the focus position step by step and checks
 * what it reports: true when the window is active and the list has the focus, false otherwise, and
 * nothing when that result is the same as before.
 */
#include "layout/list_focus_rule.h"

#include <gtest/gtest.h>

#include <vector>

namespace vennic {
namespace {

struct Step {
  const char* what;
  bool windowActive;
  bool focusInList;
  std::optional<bool> reported;
};

TEST(ListFocusRuleTest, reportsTheFirstStateAndThenOnlyChanges) {
  const std::vector<Step> steps = {
      {"window opens with the list focused", true, true, true},
      {"window updates without a change", true, true, std::nullopt},
      {"another update", true, true, std::nullopt},
      {"click into the reader", true, false, false},
      {"still in the reader", true, false, std::nullopt},
      {"click back into the list", true, true, true},
      {"switch to another application", false, true, false},
      {"focus moves while inactive", false, false, std::nullopt},
      {"come back with the list still focused", true, true, true},
  };
  // One rule runs through the whole table, because each answer depends on the step before.
  ListFocusRule rule;
  for (const Step& step : steps) {
    EXPECT_EQ(rule.report(step.windowActive, step.focusInList), step.reported) << step.what;
  }
}

TEST(ListFocusRuleTest, anUnfocusedFirstStateIsReportedToo) {
  ListFocusRule rule;
  // An optional holding false, which is a report; nullopt would mean none.
  EXPECT_EQ(rule.report(false, false), false);
  EXPECT_EQ(rule.report(false, true), std::nullopt);
}

}  // namespace
}  // namespace vennic
