/*
 * Shows one article in a list row and offers its actions through hover buttons and by sliding
 * sideways. The row keeps a position instead of the article and asks its host for the values;
 * actions, clicks and menu requests go back to that host. Drags and horizontal scrolling both feed
 * slideBy() and finish in endSlide(), while slide_ holds the offset that the allocation turns into
 * places. Buttons are built when first needed and then updated in place, since GTK binds the same
 * row to other articles. unbind() clears the position that handlers test before they reach the
 * host.
 */
#include "library_window/article_row.h"

#include <glibmm/main.h>
#include <gtkmm/label.h>

#include <cmath>

#include "layout/scroll_units.h"
#include "library/localization.h"
#include "widgets/help_text.h"
#include "widgets/symbol_table.h"

namespace vennic {
namespace {

constexpr int kRevealedButtonWidth = static_cast<int>(RowSlide::kTrailingWidth / 3);
constexpr int kHoverInset = 6;

const char* tintClass(SwipeAction::Tint tint) {
  switch (tint) {
    case SwipeAction::Tint::green: return "swipe-green";
    case SwipeAction::Tint::red: return "swipe-red";
    case SwipeAction::Tint::blue: return "swipe-blue";
    case SwipeAction::Tint::orange: return "swipe-orange";
  }
  return "swipe-green";
}

void setClass(Gtk::Widget& widget, const char* name, bool on) {
  if (on) {
    widget.add_css_class(name);
  } else {
    widget.remove_css_class(name);
  }
}

// Shows an edge action on a button: its symbol, its text as help text and accessible label.
void showAction(Gtk::Button& button, const SwipeAction& action, bool withText) {
  const std::string text = L(action.entry.textKey);
  auto* box = dynamic_cast<Gtk::Box*>(button.get_child());
  // The children are read in the order actionButton() adds them: the image, then a label that only
  // green buttons have. A missing label is skipped.
  if (withText && box) {
    auto* image = dynamic_cast<Gtk::Image*>(box->get_first_child());
    auto* label = image ? dynamic_cast<Gtk::Label*>(image->get_next_sibling()) : nullptr;
    if (image) image->set_from_icon_name(SymbolTable::iconName(action.entry.symbol));
    if (label && label->get_text().raw() != text) label->set_text(text);
  } else {
    button.set_icon_name(SymbolTable::iconName(action.entry.symbol));
    // The button's image exists only after an icon name is set, so its size has to follow.
    if (auto* image = dynamic_cast<Gtk::Image*>(button.get_child())) image->set_pixel_size(ArticleRow::kHoverSymbolSize);
  }
  if (helpText(button).raw() != text) setHelpText(button, text);
}

}  // namespace

ArticleRow::ArticleRow(ArticleRowHost& host) : host_(host) {
  add_css_class("article-row");
  // Clips the content when a slide moves it past the row's edge.
  set_overflow(Gtk::Overflow::HIDDEN);
  content_.add_css_class("article-row-content");
  check_.set_pixel_size(kCheckSize);
  check_.set_valign(Gtk::Align::CENTER);
  check_.set_visible(false);
  content_.append(check_);
  content_.append(summary_);
  content_.set_parent(*this);

  click_ = Gtk::GestureClick::create();
  // Zero listens to every button; onPressed() sorts them out.
  click_->set_button(0);
  click_->signal_pressed().connect(sigc::mem_fun(*this, &ArticleRow::onPressed));
  click_->signal_released().connect(sigc::mem_fun(*this, &ArticleRow::onReleased));
  add_controller(click_);

  drag_ = Gtk::GestureDrag::create();
  drag_->set_button(GDK_BUTTON_PRIMARY);
  drag_->signal_drag_update().connect(sigc::mem_fun(*this, &ArticleRow::onDragUpdate));
  drag_->signal_drag_end().connect(sigc::mem_fun(*this, &ArticleRow::onDragEnd));
  add_controller(drag_);

  scroll_ = Gtk::EventControllerScroll::create();
  scroll_->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
  // The false connects ahead of the default handler, so the result of onScroll() decides whether
  // the scroll goes on to the list.
  scroll_->signal_scroll().connect(sigc::mem_fun(*this, &ArticleRow::onScroll), false);
  scroll_->signal_scroll_end().connect([this] { endSlide(); });
  add_controller(scroll_);

  motion_ = Gtk::EventControllerMotion::create();
  motion_->signal_enter().connect([this](double, double) {
    // Remembered so that endSlide() can bring the buttons back without a new enter event.
    pointerInside_ = true;
    showHoverButtons(true);
  });
  motion_->signal_leave().connect([this] {
    pointerInside_ = false;
    showHoverButtons(false);
  });
  add_controller(motion_);
  // A row inside the list is let go by GTK, which finalizes it after this signal: the children go now.
  signal_destroy().connect(sigc::mem_fun(*this, &ArticleRow::releaseChildren));
}

ArticleRow::~ArticleRow() { releaseChildren(); }

// Runs from the destroy signal and again from the destructor. The second run finds null pointers
// and an unparented content, and does nothing.
void ArticleRow::releaseChildren() {
  wheelEnd_.disconnect();
  for (Gtk::Widget** child : {reinterpret_cast<Gtk::Widget**>(&leading_), reinterpret_cast<Gtk::Widget**>(&trailing_),
                              reinterpret_cast<Gtk::Widget**>(&hover_)}) {
    if (*child) {
      (*child)->unparent();
      // These boxes were made with new and attached with set_parent(), so they are detached and
      // deleted here. The buttons inside are managed and go with them.
      delete *child;
      *child = nullptr;
    }
  }
  // These are bare pointers to buttons that were just deleted.
  hoverButtons_.clear();
  revealedButtons_.clear();
  // The content is a member, so it is detached but not deleted.
  if (content_.get_parent()) content_.unparent();
}

// Binding

void ArticleRow::bind(std::size_t position) {
  position_ = position;
  // A reused row may still be slid open from its previous article.
  slide_.close();
  queue_allocate();
  refresh();
  host_.rowBound(*this);
}

void ArticleRow::unbind() {
  // Unregistered first, so the host no longer refreshes a row that is losing its position.
  host_.rowUnbound(*this);
  position_.reset();
  slide_.close();
  // A pending timer would otherwise end a slide of the next article.
  wheelEnd_.disconnect();
}

void ArticleRow::refresh() {
  if (!position_) return;
  apply(host_.rowValues(*position_));
  // Either set may exist without the other, and a row never hovered or slid has none to update.
  if (hover_ || leading_) updateRevealedButtons();
}

void ArticleRow::apply(const ArticleRowValues& values) {
  // Compared before setValues(), which replaces the old label.
  const bool labelChanged = values.accessibleLabel != summary_.values().accessibleLabel;
  summary_.setValues(values);
  check_.set_visible(values.selecting);
  if (values.selecting) {
    check_.set_from_icon_name(SymbolTable::iconName(values.selected ? "checkmark.circle.fill" : "circle"));
  }
  // The highlighted check mark takes the accent's foreground, the others the secondary colour.
  setClass(check_, "dim-label", !values.highlighted);
  setClass(content_, "highlighted", values.highlighted);
  setClass(content_, "selected-inactive", values.selected && !values.highlighted);
  if (labelChanged) setAccessibleLabel(*this, values.accessibleLabel);
  // The -1 ends the variable argument list.
  gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, values.selected ? TRUE : FALSE, -1);
}

// Layout

Gtk::SizeRequestMode ArticleRow::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

// Only the content counts, so buttons that appear later do not change the row's size.
void ArticleRow::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                               int& minimumBaseline, int& naturalBaseline) const {
  int ignored = 0;
  content_.measure(orientation, forSize, minimum, natural, ignored, ignored);
  minimumBaseline = naturalBaseline = -1;
}

// Places the content at the slide offset and the button boxes around it. In a row 300 wide, an
// offset of -40 puts the content from -40 to 260 and bares the trailing box in the last 40.
void ArticleRow::size_allocate_vfunc(int width, int height, int /*baseline*/) {
  const int offset = static_cast<int>(std::lround(slide_.offset()));
  int minimum = 0, natural = 0, ignored = 0;
  // The results are not used; GTK expects a widget to be measured before it is allocated.
  content_.measure(Gtk::Orientation::HORIZONTAL, height, minimum, natural, ignored, ignored);
  content_.size_allocate(Gtk::Allocation(offset, 0, width, height), -1);
  if (leading_) {
    leading_->measure(Gtk::Orientation::HORIZONTAL, height, minimum, natural, ignored, ignored);
    leading_->set_child_visible(offset > 0);
    // The box grows with the slide but not below its minimum: with a minimum of 48, an offset of
    // 20 gives 48, partly under the content, and an offset of 90 gives 90.
    leading_->size_allocate(Gtk::Allocation(0, 0, std::max({offset, minimum, 1}), height), -1);
  }
  if (trailing_) {
    trailing_->measure(Gtk::Orientation::HORIZONTAL, height, minimum, natural, ignored, ignored);
    const int trailingWidth = std::max(static_cast<int>(RowSlide::kTrailingWidth), minimum);
    trailing_->set_child_visible(offset < 0);
    trailing_->size_allocate(Gtk::Allocation(width - trailingWidth, 0, trailingWidth, height), -1);
  }
  if (hover_) {
    int hoverHeight = 0;
    hover_->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    const int hoverWidth = natural;
    hover_->measure(Gtk::Orientation::VERTICAL, hoverWidth, minimum, hoverHeight, ignored, ignored);
    // Aligned to the right, inside the padding, and moved along with the content.
    hover_->size_allocate(
        Gtk::Allocation(width - kHorizontalPadding - hoverWidth + offset, kHoverInset, hoverWidth, hoverHeight), -1);
  }
}

// The edge actions

Gtk::Button& ArticleRow::actionButton(const SwipeAction& action, bool revealed) {
  // Ownership is left open here: each caller passes the button to Gtk::manage() when adding it to
  // a box.
  auto* button = new Gtk::Button();
  button->set_focus_on_click(false);
  if (revealed) {
    button->add_css_class("swipe-action");
    button->add_css_class(tintClass(action.tint));
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    box->set_valign(Gtk::Align::CENTER);
    box->append(*Gtk::make_managed<Gtk::Image>());
    if (action.tint == SwipeAction::Tint::green) box->append(*Gtk::make_managed<Gtk::Label>());
    button->set_child(*box);
  } else {
    button->add_css_class("flat");
    button->add_css_class("row-hover-button");
    button->set_size_request(kHoverButtonSize, kHoverButtonSize);
  }
  return *button;
}

void ArticleRow::showHoverButtons(bool shown) {
  // Hover buttons give way to a slide, whether it is running or has settled open, and an unbound
  // row shows none.
  shown = shown && !slide_.sliding() && slide_.revealed() == RowSlide::Revealed::none && position_;
  if (!shown && !hover_) return;
  if (!hover_) {
    const Article* article = host_.rowArticle(*position_);
    if (!article) return;
    hover_ = new Gtk::Box(Gtk::Orientation::HORIZONTAL, 2);
    hover_->add_css_class("row-hover-buttons");
    const auto actions = SwipeActions::trailing(*article);
    for (std::size_t at = 0; at < actions.size(); ++at) {
      Gtk::Button& button = actionButton(actions[at], false);
      button.signal_clicked().connect([this, at] {
        if (!position_) return;
        // The entry is looked up at the click by its index, because the flags may have changed, or
        // the row may show another article, since the button was made.
        if (const Article* current = host_.rowArticle(*position_)) runAction(SwipeActions::trailing(*current)[at].entry);
      });
      hover_->append(*Gtk::manage(&button));
      hoverButtons_.push_back(&button);
    }
    hover_->set_parent(*this);
    updateRevealedButtons();
  }
  hover_->set_visible(shown);
}

void ArticleRow::ensureRevealedButtons() {
  // Both boxes are made together, so the leading one stands for the pair.
  if (leading_ || !position_) return;
  const Article* article = host_.rowArticle(*position_);
  if (!article) return;
  leading_ = new Gtk::Box(Gtk::Orientation::HORIZONTAL, 0);
  trailing_ = new Gtk::Box(Gtk::Orientation::HORIZONTAL, 0);
  trailing_->set_homogeneous(true);
  Gtk::Button& lead = actionButton(SwipeActions::leading(*article), true);
  lead.set_hexpand(true);
  lead.signal_clicked().connect([this] {
    if (!position_) return;
    if (const Article* current = host_.rowArticle(*position_)) runAction(SwipeActions::leading(*current).entry);
  });
  leading_->append(*Gtk::manage(&lead));
  // The order matters to updateRevealedButtons(): the leading button is at index 0 and the
  // trailing ones follow.
  revealedButtons_.push_back(&lead);
  const auto actions = SwipeActions::trailing(*article);
  for (std::size_t at = 0; at < actions.size(); ++at) {
    Gtk::Button& button = actionButton(actions[at], true);
    button.set_size_request(kRevealedButtonWidth, -1);
    button.signal_clicked().connect([this, at] {
      if (!position_) return;
      if (const Article* current = host_.rowArticle(*position_)) runAction(SwipeActions::trailing(*current)[at].entry);
    });
    trailing_->append(*Gtk::manage(&button));
    revealedButtons_.push_back(&button);
  }
  // Behind the content, which slides over them.
  leading_->insert_before(*this, content_);
  trailing_->insert_before(*this, content_);
  updateRevealedButtons();
}

void ArticleRow::updateRevealedButtons() {
  if (!position_) return;
  const Article* article = host_.rowArticle(*position_);
  if (!article) return;
  const auto trailing = SwipeActions::trailing(*article);
  for (std::size_t at = 0; at < hoverButtons_.size() && at < trailing.size(); ++at) {
    showAction(*hoverButtons_[at], trailing[at], false);
  }
  if (revealedButtons_.empty()) return;
  showAction(*revealedButtons_[0], SwipeActions::leading(*article), true);
  // Shifted by one for the leading button, so trailing action 0 goes on revealed button 1.
  for (std::size_t at = 0; at < trailing.size() && at + 1 < revealedButtons_.size(); ++at) {
    showAction(*revealedButtons_[at + 1], trailing[at], true);
  }
}

// Takes a step, not the distance since the start. The first step begins the slide, after the
// buttons it uncovers are in place.
void ArticleRow::slideBy(double dx) {
  ensureRevealedButtons();
  if (!slide_.sliding()) slide_.begin();
  slide_.move(dx);
  if (hover_) hover_->set_visible(false);
  queue_allocate();
}

// A drag's end, a scroll's end and the timer can each arrive here. The first one ends the slide,
// and the others find none running.
void ArticleRow::endSlide() {
  wheelEnd_.disconnect();
  if (!slide_.sliding()) return;
  const bool run = slide_.end();
  queue_allocate();
  // A true result from end() runs the leading action; otherwise the hover buttons return, if the
  // pointer is inside and the slide did not settle open.
  if (run && position_) {
    if (const Article* article = host_.rowArticle(*position_)) runAction(SwipeActions::leading(*article).entry);
  } else if (slide_.revealed() == RowSlide::Revealed::none) {
    showHoverButtons(pointerInside_);
  }
}

void ArticleRow::runAction(const ArticleActionEntry& entry) {
  // Closed before the host is called, since the action may change the list and bind this row anew.
  slide_.close();
  queue_allocate();
  if (position_) host_.rowAction(*position_, entry);
}

// Input

void ArticleRow::onPressed(int /*presses*/, double x, double y) {
  if (!position_) return;
  const unsigned button = click_->get_current_button();
  if (button == GDK_BUTTON_SECONDARY) {
    // The menu alone: the selection stays as it is.
    click_->set_state(Gtk::EventSequenceState::CLAIMED);
    host_.rowContextMenu(*position_, *this, x, y);
    return;
  }
  if (button != GDK_BUTTON_PRIMARY) return;
  // This comes before select mode, so a click on a row that is slid open does not also select it.
  if (slide_.revealed() != RowSlide::Revealed::none && !slide_.sliding()) {
    // A click beside the revealed buttons closes them and does nothing else.
    click_->set_state(Gtk::EventSequenceState::CLAIMED);
    slide_.close();
    queue_allocate();
    return;
  }
  if (host_.selecting()) {
    // Claimed, so the list's own selection stays empty in select mode.
    click_->set_state(Gtk::EventSequenceState::CLAIMED);
    // The click counts on release, which lets a drag that starts in between cancel it.
    selectPressed_ = true;
  }
}

void ArticleRow::onReleased(int /*presses*/, double /*x*/, double /*y*/) {
  if (!selectPressed_) return;
  selectPressed_ = false;
  if (!position_ || slide_.sliding()) return;
  const bool shift = (click_->get_current_event_state() & Gdk::ModifierType::SHIFT_MASK) != Gdk::ModifierType{};
  host_.rowSelectModeClick(*position_, shift);
}

void ArticleRow::onDragUpdate(double dx, double dy) {
  if (!slide_.sliding()) {
    // The movement must pass the threshold and be more horizontal than vertical: (30, 40) is left
    // to the list at any threshold.
    if (std::abs(dx) <= RowSlide::kDragThreshold || std::abs(dx) <= std::abs(dy)) return;
    // A claimed drag selects nothing.
    drag_->set_state(Gtk::EventSequenceState::CLAIMED);
    selectPressed_ = false;
    dragApplied_ = 0;
  }
  // The gesture reports totals and the slide wants steps: totals of 20, 35 and 30 become 20, 15
  // and -5.
  slideBy(dx - dragApplied_);
  dragApplied_ = dx;
}

void ArticleRow::onDragEnd(double /*dx*/, double /*dy*/) {
  dragApplied_ = 0;
  // Has no effect when the drag never became a slide.
  endSlide();
}

bool ArticleRow::onScroll(double dx, double dy) {
  // Only the start of a slide needs a mainly horizontal movement. Once it runs, later events stay
  // with it, so the list does not scroll midway.
  if (!slide_.sliding() && (dx == 0 || std::abs(dx) <= std::abs(dy))) return false;  // the list scrolls
  // Wheel steps and touchpad distances differ in unit, so the conversion to pixels needs to know
  // which one this is.
  const bool wheel = scroll_->get_unit() == Gdk::ScrollUnit::WHEEL;
  // Scrolling toward the end moves the content toward the start.
  slideBy(-scrollPixels(dx, wheel, get_width()));
  // Each event restarts the wait, so the slide ends only after a pause of kWheelSlideEndMs; a
  // mouse wheel reports no end of its own.
  wheelEnd_.disconnect();
  wheelEnd_ = Glib::signal_timeout().connect(
      [this] {
        endSlide();
        // False makes the timer fire once.
        return false;
      },
      kWheelSlideEndMs);
  // Marks the event as handled, so the list does not scroll as well.
  return true;
}

}  // namespace vennic
