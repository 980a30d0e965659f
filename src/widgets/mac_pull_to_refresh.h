#pragma once

#include <functional>

#include <gtkmm.h>

#include "layout/pull_to_refresh_host.h"

namespace vennic {

// Watches the article list's scrolled window for touchpad pulls at its top and hands them to a
// PullToRefreshHost. The controller looks at events before the list does and never consumes them,
// so the list scrolls as usual.
class MacPullToRefresh {
 public:
  // The bridge must go before the scrolled window does (declare it after the list it watches).
  explicit MacPullToRefresh(Gtk::ScrolledWindow& list);
  ~MacPullToRefresh();
  MacPullToRefresh(const MacPullToRefresh&) = delete;
  MacPullToRefresh& operator=(const MacPullToRefresh&) = delete;

  void setRefreshing(bool refreshing) { host_.refreshing = refreshing; }
  void setRefresh(std::function<void()> refresh) { host_.refresh = std::move(refresh); }

 private:
  bool onScroll(double dx, double dy);

  Gtk::ScrolledWindow& list_;
  Glib::RefPtr<Gtk::EventControllerScroll> controller_;
  PullToRefreshHost host_;
};

}  // namespace vennic
