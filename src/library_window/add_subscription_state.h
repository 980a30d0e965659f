#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "feeds/discovered_feed.h"
#include "library/translation_policy.h"
#include "platform/async.h"
#include "platform/error.h"
#include "platform/result.h"
#include "platform/url.h"

namespace vennic {

// What the add-subscription sheet knows and decides, without a display: the typed address, the
// translation policy for the new subscription, the run in progress, the feeds offered when a site
// has several, and the message of the last failure. One is made for every presentation of the
// sheet, so each starts empty.
//
// Invariants: `candidates` is empty or holds two or more feeds; while it is filled, `candidateID`
// names one of them (the first, until the user picks another); `error` and `adding` are never set
// together.
class AddSubscriptionState {
 public:
  // Finds the feeds behind an address: never an empty list on success. The token is cancelled
  // when the state goes, so a discovery nobody waits for stops.
  using Discover =
      std::function<Task<Result<std::vector<DiscoveredFeed>, Error>>(Url url, CancellationToken cancel)>;
  // Subscribes to a feed address with a policy (the store's add).
  using StoreAdd = std::function<Task<Result<Ok, Error>>(Url url, TranslationPolicy policy)>;
  // Closes the sheet. May destroy this state before it returns.
  using Dismiss = std::function<void()>;

  // The sheet's two heights: with the choice of feeds shown, and without.
  static constexpr int kHeight = 590;
  static constexpr int kChoosingHeight = 650;

  // The functions must return tasks that hold their own arguments, not the function objects: a
  // run may outlive the state that started it.
  AddSubscriptionState(Discover discover, StoreAdd storeAdd, Dismiss dismiss);
  ~AddSubscriptionState();
  AddSubscriptionState(const AddSubscriptionState&) = delete;
  AddSubscriptionState& operator=(const AddSubscriptionState&) = delete;

  const std::string& address() const { return address_; }
  TranslationPolicy policy() const { return policy_; }
  bool adding() const { return adding_; }
  const std::vector<DiscoveredFeed>& candidates() const { return candidates_; }
  const std::string& candidateID() const { return candidateID_; }
  const std::optional<std::string>& error() const { return error_; }

  // Derived values.
  bool choosing() const { return candidates_.size() >= 2; }
  int height() const { return choosing() ? kChoosingHeight : kHeight; }
  // "添加": not while a run is in progress, nor with an address of only white space.
  bool canAdd() const;
  // "取消", the close button and every other way of closing the sheet.
  bool canDismiss() const { return !adding_; }

  // The text field. A different text drops the choice and the message (the address handler).
  void setAddress(std::string address);
  void setPolicy(TranslationPolicy policy);
  // The candidates picker: the address text of one of the candidates.
  void setCandidateID(std::string id);
  // Each time the sheet is shown: the new subscription starts with the default policy.
  void appear(TranslationPolicy defaultPolicy);

  // The add run, on the main thread: normalises and discovers the address (unless a choice is
  // shown), offers the choice when a site has several feeds, otherwise subscribes to the chosen
  // feed and closes the sheet. Every failure ends in `error`. Does nothing while `canAdd()` is
  // false. Reports nothing further once the state is gone; the store's add goes on by itself.
  Task<> add();

  // Emitted after every change of the members above.
  sigc::signal<void()> signalChanged;

 private:
  void changed() { signalChanged.emit(); }
  void fail(std::string message);

  Discover discover_;
  StoreAdd storeAdd_;
  Dismiss dismiss_;
  CancellationToken cancel_;

  std::string address_;
  TranslationPolicy policy_ = TranslationPolicy::automatic;
  bool adding_ = false;
  std::vector<DiscoveredFeed> candidates_;
  std::string candidateID_;
  std::optional<std::string> error_;
  Lifetime lifetime_;  // last, so that it dies first
};

}  // namespace vennic
