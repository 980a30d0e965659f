/*
 * Keeps two column widths within their ranges and derives the on-screen widths from them. Both
 * constructors with arguments go through the same clamping, whether the numbers come from a caller
 * or from the stored defaults. Fitting is const and returns a separate result, so a squeezed
 * layout never reaches save by itself.
 */
#include "layout/column_widths.h"

#include <algorithm>
#include <cmath>

#include "platform/defaults.h"

namespace vennic {

namespace {

double clampedOrDefault(double value, double fallback, double low, double high) {
  // Infinity also takes the default here, not the upper limit; NaN would otherwise slip through
  // the min and max comparisons.
  if (!std::isfinite(value)) {
    return fallback;
  }
  return std::min(std::max(value, low), high);
}

// NaN compares false both ways, so "negative or not a number" is "not greater or equal to zero".
double nonNegative(double value) { return value >= 0 ? value : 0; }

}  // namespace

ColumnWidths::ColumnWidths(double sidebarWidth, double articlesWidth)
    : sidebar(clampedSidebar(sidebarWidth)), articles(clampedArticles(articlesWidth)) {}

ColumnWidths::ColumnWidths(const Defaults& defaults)
    : ColumnWidths(defaults.number(kSidebarKey).value_or(kDefaultSidebar),
                   defaults.number(kArticlesKey).value_or(kDefaultArticles)) {}

double ColumnWidths::clampedSidebar(double value) {
  return clampedOrDefault(value, kDefaultSidebar, kMinSidebar, kMaxSidebar);
}

double ColumnWidths::clampedArticles(double value) {
  return clampedOrDefault(value, kDefaultArticles, kMinArticles, kMaxArticles);
}

void ColumnWidths::save(Defaults& defaults) const {
  defaults.setNumber(kSidebarKey, sidebar);
  defaults.setNumber(kArticlesKey, articles);
}

ColumnWidths::Fitted ColumnWidths::fitted(double totalWidth, double divider) const {
  const double available = nonNegative(totalWidth - 2 * divider);
  // With the default widths, a total of 792 and a divider of 1, 790 is available and 840 wanted,
  // so the excess is 50. The list gives 40 and ends at 240, the sidebar gives the other 10 and
  // ends at 190, and the detail keeps 360.
  const double excess = nonNegative(sidebar + articles + kMinDetail - available);
  // The list gives way first, then the sidebar; neither below its minimum.
  const double articlesCut = std::max(0.0, std::min(excess, articles - kMinArticles));
  const double sidebarCut = std::max(0.0, std::min(excess - articlesCut, sidebar - kMinSidebar));
  Fitted result;
  result.articles = articles - articlesCut;
  result.sidebar = sidebar - sidebarCut;
  result.detail = nonNegative(available - result.sidebar - result.articles);
  return result;
}

}  // namespace vennic
