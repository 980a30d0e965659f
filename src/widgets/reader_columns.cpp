#include "widgets/reader_columns.h"

#include <algorithm>
#include <cmath>

#include "platform/defaults.h"

namespace vennic {

ReaderColumns::ReaderColumns(Gtk::Widget& sidebar, Gtk::Widget& articles, Gtk::Widget& detail,
                             Defaults& defaults)
    : defaults_(defaults), widths_(defaults) {
  add_css_class("reader-columns");
  sidebarDivider_.add_css_class("reader-columns-divider");
  articlesDivider_.add_css_class("reader-columns-divider");
  // Tree order is focus and drawing order: sidebar, divider, list, divider, detail.
  adopt(sidebar, sidebar_, nullptr);
  sidebarDivider_.insert_after(*this, *sidebar_);
  adopt(articles, articles_, &sidebarDivider_);
  articlesDivider_.insert_after(*this, *articles_);
  adopt(detail, detail_, &articlesDivider_);

  // Capture phase, so a press near a divider is seen before the list or its scroll bar under it;
  // the gesture claims the press only once it turns into a drag, so a plain click still gets there.
  dividerGesture_ = Gtk::GestureDrag::create();
  dividerGesture_->set_button(GDK_BUTTON_PRIMARY);
  dividerGesture_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  dividerGesture_->signal_drag_begin().connect(sigc::mem_fun(*this, &ReaderColumns::onDragBegin));
  dividerGesture_->signal_drag_update().connect(sigc::mem_fun(*this, &ReaderColumns::onDragUpdate));
  dividerGesture_->signal_drag_end().connect(sigc::mem_fun(*this, &ReaderColumns::onDragEnd));
  dividerGesture_->signal_cancel().connect([this](Gdk::EventSequence*) { drag_.cancel(); });
  add_controller(dividerGesture_);

  auto motion = Gtk::EventControllerMotion::create();
  motion->signal_motion().connect(sigc::mem_fun(*this, &ReaderColumns::onPointerMotion));
  motion->signal_leave().connect([this] { onPointerMotion(-1, -1); });
  add_controller(motion);
}

ReaderColumns::~ReaderColumns() {
  while (Gtk::Widget* child = get_first_child()) {
    child->unparent();
  }
}

void ReaderColumns::adopt(Gtk::Widget& column, Gtk::Widget*& slot, const Gtk::Widget* after) {
  if (slot == &column) {
    return;
  }
  if (slot) {
    slot->unparent();
  }
  slot = &column;
  if (after) {
    column.insert_after(*this, *after);
  } else {
    column.insert_at_start(*this);
  }
  // A column's content that is wider than its column is cut at the column's edge rather than
  // drawn over its neighbour.
  column.set_overflow(Gtk::Overflow::HIDDEN);
  column.set_child_visible(!detailOnly_ || &slot == &detail_);
}

void ReaderColumns::setColumns(Gtk::Widget& sidebar, Gtk::Widget& articles, Gtk::Widget& detail) {
  adopt(sidebar, sidebar_, nullptr);
  adopt(articles, articles_, &sidebarDivider_);
  adopt(detail, detail_, &articlesDivider_);
  queue_allocate();
}

void ReaderColumns::setDetailOnly(bool detailOnly) {
  if (detailOnly_ == detailOnly) {
    return;
  }
  detailOnly_ = detailOnly;
  drag_.cancel();
  dividerGesture_->reset();
  for (Gtk::Widget* hidden : {sidebar_, articles_, static_cast<Gtk::Widget*>(&sidebarDivider_),
                              static_cast<Gtk::Widget*>(&articlesDivider_)}) {
    hidden->set_child_visible(!detailOnly);
  }
  queue_allocate();
}

Gtk::SizeRequestMode ReaderColumns::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void ReaderColumns::measure_vfunc(Gtk::Orientation orientation, int /*forSize*/, int& minimum,
                                  int& natural, int& minimumBaseline, int& naturalBaseline) const {
  minimumBaseline = -1;
  naturalBaseline = -1;
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    minimum = ColumnWidths::kMinTotalWidth;
    const double wanted = widths_.sidebar + widths_.articles + ColumnWidths::kMinDetail +
                          2 * kDividerThickness;
    natural = std::max(minimum, static_cast<int>(std::ceil(wanted)));
    return;
  }
  // Heights are the one thing the columns do ask for: each is as tall as the container.
  minimum = ColumnWidths::kMinTotalHeight;
  natural = ColumnWidths::kMinTotalHeight;
  for (const Gtk::Widget* column : {sidebar_, articles_, detail_}) {
    if (!column->get_visible()) {
      continue;
    }
    int childMinimum = 0, childNatural = 0, ignored = 0;
    column->measure(Gtk::Orientation::VERTICAL, -1, childMinimum, childNatural, ignored, ignored);
    minimum = std::max(minimum, childMinimum);
    natural = std::max(natural, childNatural);
  }
}

void ReaderColumns::place(Gtk::Widget& child, int x, int width, int height) {
  // GTK wants every child measured before it is allocated, even where the size is imposed.
  int ignored = 0;
  child.measure(Gtk::Orientation::HORIZONTAL, -1, ignored, ignored, ignored, ignored);
  child.measure(Gtk::Orientation::VERTICAL, -1, ignored, ignored, ignored, ignored);
  child.size_allocate(Gtk::Allocation(x, 0, std::max(width, 0), height), -1);
}

void ReaderColumns::size_allocate_vfunc(int width, int height, int /*baseline*/) {
  const int t = dividerThickness();
  if (detailOnly_) {
    columns_ = {0, 0, static_cast<double>(std::max(width, 0))};
    layout_ = DividerLayout::from(columns_, t, width, height);
    place(*detail_, 0, width, height);
    return;
  }
  columns_ = widths_.fitted(width, t);
  layout_ = DividerLayout::from(columns_, t, width, height);
  // Edges are rounded once, from the running position, so rounding never adds up to a gap.
  const int sidebarEnd = static_cast<int>(std::lround(columns_.sidebar));
  const int articlesStart = sidebarEnd + t;
  const int articlesEnd = static_cast<int>(std::lround(articlesStart + columns_.articles));
  const int detailStart = articlesEnd + t;
  place(*sidebar_, 0, sidebarEnd, height);
  place(sidebarDivider_, sidebarEnd, t, height);
  place(*articles_, articlesStart, articlesEnd - articlesStart, height);
  place(articlesDivider_, articlesEnd, t, height);
  place(*detail_, detailStart, std::max(width - detailStart, 0), height);
}

void ReaderColumns::rememberPaneWidths(const ColumnWidths& dragged) {
  if (detailOnly_) {
    return;
  }
  widths_ = dragged;
  widths_.save(defaults_);
  queue_allocate();
}

void ReaderColumns::onDragBegin(double x, double y) {
  if (!drag_.press(x, y, layout_, detailOnly_)) {
    dividerGesture_->set_state(Gtk::EventSequenceState::DENIED);
  }
}

void ReaderColumns::onDragUpdate(double dx, double dy) {
  const int threshold = get_settings()->property_gtk_dnd_drag_threshold().get_value();
  const bool wasDragging = drag_.dragging();
  const std::optional<ColumnWidths> dragged = drag_.move(dx, dy, threshold);
  if (!dragged) {
    return;
  }
  if (!wasDragging) {
    // From here on the press is ours: the widgets under the divider get a cancel.
    dividerGesture_->set_state(Gtk::EventSequenceState::CLAIMED);
  }
  rememberPaneWidths(*dragged);
}

void ReaderColumns::onDragEnd(double /*dx*/, double /*dy*/) {
  if (const std::optional<ColumnWidths> dragged = drag_.release()) {
    rememberPaneWidths(*dragged);
  }
}

void ReaderColumns::onPointerMotion(double x, double y) {
  const bool overDivider = drag_.dragging() ||
                           (!detailOnly_ && DividerDrag::dividerAt(x, y, layout_).has_value());
  if (overDivider != resizeCursor_) {
    resizeCursor_ = overDivider;
    set_cursor(overDivider ? Glib::ustring("col-resize") : Glib::ustring());
  }
}

}  // namespace vennic
