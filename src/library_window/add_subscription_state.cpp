#include "library_window/add_subscription_state.h"

#include <algorithm>
#include <utility>

#include "feeds/feed_client.h"
#include "feeds/reader_error.h"
#include "platform/utf8.h"

namespace vennic {

AddSubscriptionState::AddSubscriptionState(Discover discover, StoreAdd storeAdd, Dismiss dismiss)
    : discover_(std::move(discover)), storeAdd_(std::move(storeAdd)), dismiss_(std::move(dismiss)) {}

AddSubscriptionState::~AddSubscriptionState() { cancel_.cancel(); }

bool AddSubscriptionState::canAdd() const { return !adding_ && !Utf8::isBlank(address_); }

void AddSubscriptionState::setAddress(std::string address) {
  if (address == address_) return;
  address_ = std::move(address);
  // Another address: whatever was found or failed for the old one no longer applies.
  candidates_.clear();
  candidateID_.clear();
  error_.reset();
  changed();
}

void AddSubscriptionState::setPolicy(TranslationPolicy policy) {
  if (policy == policy_) return;
  policy_ = policy;
  changed();
}

void AddSubscriptionState::setCandidateID(std::string id) {
  if (id == candidateID_) return;
  candidateID_ = std::move(id);
  changed();
}

void AddSubscriptionState::appear(TranslationPolicy defaultPolicy) {
  policy_ = defaultPolicy;
  changed();
}

void AddSubscriptionState::fail(std::string message) {
  error_ = std::move(message);
  adding_ = false;
  changed();
}

Task<> AddSubscriptionState::add() {
  if (!canAdd()) co_return;
  auto guard = lifetime_.guard();
  // One step, so the progress line and the error line never show together.
  adding_ = true;
  error_.reset();
  changed();

  std::vector<DiscoveredFeed> list;
  if (candidates_.empty()) {
    auto url = FeedClient::normalizedURL(address_);  // trims the text itself
    if (!url) {
      fail(url.error().message());
      co_return;
    }
    auto discovery = discover_(std::move(url).value(), cancel_);
    auto found = co_await std::move(discovery);
    if (!guard.alive()) co_return;
    if (!found) {
      fail(std::move(found).error().message);
      co_return;
    }
    if (found->size() >= 2) {
      // A choice is no failure: nothing is added and no message shows.
      candidates_ = std::move(found).value();
      candidateID_ = candidates_.front().id();
      adding_ = false;
      changed();
      co_return;
    }
    list = std::move(found).value();
  } else {
    // "添加" again while the choice shows: what was found stands, nothing is downloaded again.
    list = candidates_;
  }

  if (list.empty()) {
    fail(ReaderError::feedNotFound().message());
    co_return;
  }
  auto chosen = std::find_if(list.begin(), list.end(),
                             [&](const DiscoveredFeed& feed) { return feed.id() == candidateID_; });
  if (chosen == list.end()) chosen = list.begin();

  auto subscribing = storeAdd_(chosen->url, policy_);
  auto added = co_await std::move(subscribing);
  if (!guard.alive()) co_return;
  if (!added) {
    // The candidates stay, so another one can be tried.
    fail(std::move(added).error().message);
    co_return;
  }
  dismiss_();
  if (!guard.alive()) co_return;
  adding_ = false;
  changed();
}

}  // namespace vennic
