#pragma once

namespace vennic {

class Defaults;

// The remembered widths of the two left columns of the library window, in pixels. Pure arithmetic:
// loading clamps what the defaults hold, fitting squeezes the columns into a window without changing
// what is remembered, so a window that grows back gets the remembered widths again.
struct ColumnWidths {
  static constexpr double kDefaultSidebar = 200;
  static constexpr double kMinSidebar = 190;
  static constexpr double kMaxSidebar = 400;
  static constexpr double kDefaultArticles = 280;
  static constexpr double kMinArticles = 240;
  static constexpr double kMaxArticles = 800;
  // The reader keeps at least this much while the window is wide enough.
  static constexpr double kMinDetail = 360;
  // The three minimum columns and two one-pixel dividers.
  static constexpr int kMinTotalWidth = 792;
  static constexpr int kMinTotalHeight = 360;

  static constexpr const char* kSidebarKey = "sidebarWidth";
  static constexpr const char* kArticlesKey = "articlesWidth";

  struct Fitted {
    double sidebar = 0;
    double articles = 0;
    double detail = 0;
    bool operator==(const Fitted&) const = default;
  };

  double sidebar = kDefaultSidebar;
  double articles = kDefaultArticles;

  ColumnWidths() = default;
  // Both widths through the load rule (`clamped`).
  ColumnWidths(double sidebarWidth, double articlesWidth);
  // The stored widths; a missing, non-numeric or non-finite value gives the column's default.
  explicit ColumnWidths(const Defaults& defaults);

  // A non-finite width becomes the default, any other is clamped into the column's range.
  static double clampedSidebar(double value);
  static double clampedArticles(double value);

  // Writes both widths as numbers under "sidebarWidth" and "articlesWidth".
  void save(Defaults& defaults) const;

  // The three column widths for a total width and divider thickness: extra width goes to the detail
  // column; a narrower total takes from the list (down to its minimum), then from the sidebar, and
  // only then from the detail column. Never negative.
  Fitted fitted(double totalWidth, double divider) const;

  bool operator==(const ColumnWidths&) const = default;
};

}  // namespace vennic
