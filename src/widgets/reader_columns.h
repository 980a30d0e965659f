#pragma once

#include <gtkmm.h>

#include "layout/column_widths.h"
#include "layout/divider_drag.h"

namespace vennic {

class Defaults;

// The library window's three side-by-side columns: sidebar, article list and detail (the reader).
// The container owns the column geometry: it places its children from the remembered widths on
// every allocation (extra width always goes to the detail column), lets the user drag the two
// dividers within the columns' limits, remembers the two left widths in the defaults, and has a
// detail-only mode in which the reader fills the whole container.
//
// The children's own size requests put no constraint on the widths: only the container sets them,
// and each column clips what does not fit.
class ReaderColumns : public Gtk::Widget {
 public:
  static constexpr int kDividerThickness = 1;

  // The columns stay the caller's widgets (members or managed); the widths are read once from
  // `defaults` and written back there only by divider drags.
  ReaderColumns(Gtk::Widget& sidebar, Gtk::Widget& articles, Gtk::Widget& detail, Defaults& defaults);
  ~ReaderColumns() override;
  ReaderColumns(const ReaderColumns&) = delete;
  ReaderColumns& operator=(const ReaderColumns&) = delete;

  // Swaps in other column widgets in place of the current ones, keeping the geometry.
  void setColumns(Gtk::Widget& sidebar, Gtk::Widget& articles, Gtk::Widget& detail);

  // Reading fills the container: the sidebar and the list are hidden, the dividers vanish and any
  // divider press under way is forgotten. Leaving the mode restores the remembered widths exactly.
  void setDetailOnly(bool detailOnly);
  bool detailOnly() const { return detailOnly_; }

  const ColumnWidths& widths() const { return widths_; }
  // 1, or 0 while detail-only.
  int dividerThickness() const { return detailOnly_ ? 0 : kDividerThickness; }
  // The column widths of the last allocation.
  const ColumnWidths::Fitted& columns() const { return columns_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;

 private:
  void adopt(Gtk::Widget& column, Gtk::Widget*& slot, const Gtk::Widget* after);
  void place(Gtk::Widget& child, int x, int width, int height);
  // Takes the two left widths of a real drag into `widths_` and the defaults.
  void rememberPaneWidths(const ColumnWidths& dragged);
  void onDragBegin(double x, double y);
  void onDragUpdate(double dx, double dy);
  void onDragEnd(double dx, double dy);
  void onPointerMotion(double x, double y);

  Defaults& defaults_;
  ColumnWidths widths_;
  ColumnWidths::Fitted columns_;
  DividerLayout layout_;
  DividerDrag drag_;
  bool detailOnly_ = false;
  bool resizeCursor_ = false;
  Gtk::Widget* sidebar_ = nullptr;
  Gtk::Widget* articles_ = nullptr;
  Gtk::Widget* detail_ = nullptr;
  Gtk::Separator sidebarDivider_{Gtk::Orientation::VERTICAL};
  Gtk::Separator articlesDivider_{Gtk::Orientation::VERTICAL};
  Glib::RefPtr<Gtk::GestureDrag> dividerGesture_;
};

}  // namespace vennic
