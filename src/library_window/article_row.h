#pragma once

#include <optional>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/image.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include "library_window/article_row_values.h"
#include "library_window/article_summary_view.h"
#include "library_window/row_slide.h"
#include "library_window/swipe_actions.h"

namespace vennic {

// What a row asks of the list it is in: the values and article of its position, and the actions.
class ArticleRowHost {
 public:
  virtual ~ArticleRowHost() = default;
  virtual ArticleRowValues rowValues(std::size_t position) const = 0;
  // The article at the position, null when the list has no such position any more.
  virtual const Article* rowArticle(std::size_t position) const = 0;
  virtual bool selecting() const = 0;
  virtual void rowSelectModeClick(std::size_t position, bool shift) = 0;
  // A right-click at (x, y) in the row's coordinates.
  virtual void rowContextMenu(std::size_t position, Gtk::Widget& row, double x, double y) = 0;
  virtual void rowAction(std::size_t position, const ArticleActionEntry& entry) = 0;
  virtual void rowBound(class ArticleRow& row) = 0;
  virtual void rowUnbound(class ArticleRow& row) = 0;
};

// One row of the article list: the summary (with the check mark in select mode) on a background
// that shows the selection, the three trailing actions as small buttons while the pointer is over
// the row, and a horizontal slide (touchpad, tilt wheel or a drag past 8 pixels) that reveals the
// leading action on one side and the three trailing ones on the other. The buttons are made when
// they are first needed, not for every row.
class ArticleRow : public Gtk::Widget {
 public:
  static constexpr int kHorizontalPadding = 12;
  static constexpr int kCheckSize = 16;
  static constexpr int kCheckSpacing = 10;
  static constexpr int kHoverButtonSize = 22;
  static constexpr int kHoverSymbolSize = 14;
  // A wheel never says when it stops: a slide by wheel ends after this pause.
  static constexpr unsigned kWheelSlideEndMs = 220;

  explicit ArticleRow(ArticleRowHost& host);
  ~ArticleRow() override;

  void bind(std::size_t position);
  void unbind();
  // Reads the values of its position again and shows what changed (a flag, the selection, a title).
  void refresh();

  std::optional<std::size_t> position() const { return position_; }
  const ArticleRowValues& values() const { return summary_.values(); }
  const RowSlide& slide() const { return slide_; }
  ArticleSummaryView& summary() { return summary_; }
  // The hover buttons, once made (tests).
  const std::vector<Gtk::Button*>& hoverButtons() const { return hoverButtons_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;

 private:
  void releaseChildren();
  void apply(const ArticleRowValues& values);
  void showHoverButtons(bool shown);
  void ensureRevealedButtons();
  void updateRevealedButtons();
  void slideBy(double dx);
  void endSlide();
  void onPressed(int presses, double x, double y);
  void onReleased(int presses, double x, double y);
  void onDragUpdate(double dx, double dy);
  void onDragEnd(double dx, double dy);
  bool onScroll(double dx, double dy);
  Gtk::Button& actionButton(const SwipeAction& action, bool revealed);
  void runAction(const ArticleActionEntry& entry);

  ArticleRowHost& host_;
  std::optional<std::size_t> position_;
  Gtk::Box content_{Gtk::Orientation::HORIZONTAL, kCheckSpacing};
  Gtk::Image check_;
  ArticleSummaryView summary_;
  Gtk::Box* hover_ = nullptr;  // owned by the row; made on first hover
  std::vector<Gtk::Button*> hoverButtons_;
  Gtk::Box* leading_ = nullptr;   // owned by the row; made on the first slide
  Gtk::Box* trailing_ = nullptr;
  std::vector<Gtk::Button*> revealedButtons_;
  bool pointerInside_ = false;
  RowSlide slide_;
  double dragApplied_ = 0;
  bool selectPressed_ = false;
  sigc::connection wheelEnd_;
  Glib::RefPtr<Gtk::GestureClick> click_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  Glib::RefPtr<Gtk::EventControllerScroll> scroll_;
  Glib::RefPtr<Gtk::EventControllerMotion> motion_;
};

}  // namespace vennic
