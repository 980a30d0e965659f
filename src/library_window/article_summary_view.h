#pragma once

#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include "library_window/article_row_values.h"

namespace vennic {

// The summary of one article, laid out and drawn with Pango in one widget: the feed line (unread dot,
// subscription, star and bookmark marks), the title (the translation in at most three lines with the
// own title below in at most two, or the own title alone in at most three, each ellipsized at its
// end), and the date line. It measures its height for a width and keeps the layouts of its last
// width, so a rebind with equal values costs nothing and a scrolled list never lays text out twice.
//
// Labels in rows would lay out every title again whenever the list changes; drawing them here takes
// a whole-list change to the screen several times faster.
class ArticleSummaryView : public Gtk::Widget {
 public:
  static constexpr int kVerticalPadding = 8;
  static constexpr int kLineSpacing = 7;
  static constexpr int kTitleGap = 3;      // between a translated title and the own one below
  static constexpr int kDotSize = 6;
  static constexpr int kMarkSize = 11;
  static constexpr int kMarkSpacing = 4;

  ArticleSummaryView();

  // Shows these values; lays out again only what they change.
  void setValues(const ArticleRowValues& values);
  const ArticleRowValues& values() const { return values_; }

  // The height for `width`, as measure() gives it (for benchmarks and tests).
  int heightForWidth(int width);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  struct Layouts {
    Glib::RefPtr<Pango::Layout> feed;
    Glib::RefPtr<Pango::Layout> title;
    Glib::RefPtr<Pango::Layout> original;  // under a translated title
    Glib::RefPtr<Pango::Layout> date;
    int width = -1;
    int height = 0;
  };
  // Lays the texts out for `width` unless they already are.
  void layOut(int width) const;
  int marksWidth() const;

  ArticleRowValues values_;
  mutable Layouts layouts_;
  mutable bool dirty_ = true;
};

}  // namespace vennic
