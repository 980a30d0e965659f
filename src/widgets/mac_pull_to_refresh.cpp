/*
 * Turns scroll events on a list into PullScroll records for a PullToRefreshHost. Begin and end
 * signals go straight to the host, while a scroll first becomes one record, built from the event's
 * device, unit and time and from the list's vertical adjustment.
 */
#include "widgets/mac_pull_to_refresh.h"

namespace vennic {

MacPullToRefresh::MacPullToRefresh(Gtk::ScrolledWindow& list)
    : list_(list), controller_(Gtk::EventControllerScroll::create()) {
  controller_->set_flags(Gtk::EventControllerScroll::Flags::VERTICAL);
  // Before the scrolled window moves, so "at the top" describes the list as the user saw it.
  controller_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  controller_->signal_scroll_begin().connect([this] { host_.begin(); });
  controller_->signal_scroll_end().connect([this] { host_.end(); });
  controller_->signal_scroll().connect(sigc::mem_fun(*this, &MacPullToRefresh::onScroll), false);
  list_.add_controller(controller_);
}

// The handlers capture this, so the controller has to leave the list while both objects still
// exist; a later scroll would otherwise call into a destroyed bridge.
MacPullToRefresh::~MacPullToRefresh() { list_.remove_controller(controller_); }

bool MacPullToRefresh::onScroll(double /*dx*/, double dy) {
  auto device = controller_->get_current_event_device();
  auto adjustment = list_.get_vadjustment();
  PullScroll scroll;
  scroll.touchpad = device && device->get_source() == Gdk::InputSource::TOUCHPAD;
  scroll.pull = PullToRefreshHost::pullPixels(dy, controller_->get_unit() == Gdk::ScrollUnit::WHEEL,
                                              adjustment->get_page_size());
  scroll.atTop = PullToRefreshHost::atTop(adjustment->get_value(), adjustment->get_lower());
  scroll.time = controller_->get_current_event_time();
  host_.handleScroll(scroll);
  // Never consumed: the list still scrolls.
  return false;
}

}  // namespace vennic
