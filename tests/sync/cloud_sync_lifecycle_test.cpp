#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <string>
#include <vector>

#include "sync/cloud_sync_lifecycle.h"

namespace vennic {
namespace {

using std::chrono::milliseconds;

// A schedule on a hand-driven clock: sleeps wait until the test lets time pass, runs finish at
// once and are counted.
class LifecycleTest : public ::testing::Test {
 protected:
  struct Sleeper {
    milliseconds delay;
    CancellationToken token;
    std::coroutine_handle<> handle;
  };
  struct Gate {
    LifecycleTest* test;
    milliseconds delay;
    CancellationToken token;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
      test->sleepers_.push_back({delay, token, handle});
    }
    void await_resume() const noexcept {}
  };
  // GCC 12 destroys a braced temporary awaiter twice when it stands directly in a co_await
  // expression; one made by a function is fine.
  Gate gate(milliseconds delay, CancellationToken token) { return Gate{this, delay, token}; }

  void SetUp() override {
    lifecycle_ = std::make_unique<CloudSyncLifecycle>(CloudSyncLifecycle::Environment{
        [this](CancellationToken token) -> Task<> {
          ++runs_;
          tokens_.push_back(token);
          co_return;
        },
        [this] { calls_.push_back("stop"); },
        [this] {
          ++switchedOff_;
          calls_.push_back("off");
        },
        [this](milliseconds delay, CancellationToken token) -> Task<> {
          co_await gate(delay, token);
        }});
  }
  void TearDown() override {
    lifecycle_.reset();
    wakeCancelled();
  }

  // Cancelled sleepers wake early, as the real sleep does, and end their jobs.
  void wakeCancelled() {
    for (std::size_t i = 0; i < sleepers_.size();) {
      if (sleepers_[i].token.isCancelled()) {
        auto handle = sleepers_[i].handle;
        sleepers_.erase(sleepers_.begin() + static_cast<long>(i));
        handle.resume();
        i = 0;
      } else {
        ++i;
      }
    }
  }
  // Ends every live sleep of `delay`.
  void elapse(milliseconds delay) {
    wakeCancelled();
    std::vector<std::coroutine_handle<>> due;
    for (std::size_t i = 0; i < sleepers_.size();) {
      if (sleepers_[i].delay == delay) {
        due.push_back(sleepers_[i].handle);
        sleepers_.erase(sleepers_.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
    for (auto handle : due) handle.resume();
  }
  std::vector<milliseconds> liveSleeps() {
    wakeCancelled();
    std::vector<milliseconds> result;
    for (auto& s : sleepers_) result.push_back(s.delay);
    return result;
  }

  int runs_ = 0;
  int switchedOff_ = 0;
  std::vector<CancellationToken> tokens_;  // one per run
  std::vector<std::string> calls_;
  std::vector<Sleeper> sleepers_;
  std::unique_ptr<CloudSyncLifecycle> lifecycle_;
};

TEST_F(LifecycleTest, ActiveWithSyncOnRunsAtOnceThenPeriodicallyAndAfterTheDebounce) {
  lifecycle_->update(true, true, 0);
  EXPECT_EQ(runs_, 1);
  EXPECT_EQ(liveSleeps(), (std::vector<milliseconds>{CloudSyncLifecycle::kPeriod,
                                                     CloudSyncLifecycle::kDebounce}));
  elapse(CloudSyncLifecycle::kDebounce);
  EXPECT_EQ(runs_, 2);
  elapse(CloudSyncLifecycle::kPeriod);
  EXPECT_EQ(runs_, 3);
  elapse(CloudSyncLifecycle::kPeriod);
  EXPECT_EQ(runs_, 4);
  EXPECT_EQ(liveSleeps(), (std::vector<milliseconds>{CloudSyncLifecycle::kPeriod}));
  EXPECT_EQ(switchedOff_, 0);
}

TEST_F(LifecycleTest, ABurstOfRevisionsLeadsToOneRunAfterTheLastOne) {
  lifecycle_->update(true, true, 0);
  elapse(CloudSyncLifecycle::kDebounce);
  ASSERT_EQ(runs_, 2);
  lifecycle_->update(true, true, 1);
  lifecycle_->update(true, true, 2);
  lifecycle_->update(true, true, 3);
  EXPECT_EQ(runs_, 2);  // the periodic job was not restarted
  elapse(CloudSyncLifecycle::kDebounce);
  EXPECT_EQ(runs_, 3);
  lifecycle_->update(true, true, 3);  // nothing changed: nothing restarts
  EXPECT_EQ(liveSleeps(), (std::vector<milliseconds>{CloudSyncLifecycle::kPeriod}));
}

TEST_F(LifecycleTest, SyncOffOrInactiveSchedulesNothing) {
  lifecycle_->update(false, true, 0);
  EXPECT_EQ(switchedOff_, 1);
  lifecycle_->update(false, true, 5);  // a revision with sync off: still nothing
  EXPECT_EQ(runs_, 0);
  EXPECT_TRUE(liveSleeps().empty());

  lifecycle_->update(true, false, 5);
  EXPECT_EQ(runs_, 0);
  EXPECT_TRUE(liveSleeps().empty());

  lifecycle_->setSceneActive(true);  // becoming active syncs at once
  EXPECT_EQ(runs_, 1);
  lifecycle_->setSceneActive(false);  // and going inactive stops both jobs
  EXPECT_TRUE(liveSleeps().empty());
  elapse(CloudSyncLifecycle::kPeriod);
  EXPECT_EQ(runs_, 1);
}

TEST_F(LifecycleTest, StartsWithSyncOffOrInactiveStopWatchingTheFolder) {
  lifecycle_->update(false, true, 0);
  EXPECT_EQ(calls_, (std::vector<std::string>{"stop", "off"}));
  calls_.clear();
  lifecycle_->update(true, false, 0);
  EXPECT_EQ(calls_, (std::vector<std::string>{"stop"}));  // the status stays as it was
  calls_.clear();
  lifecycle_->update(true, true, 0);
  EXPECT_TRUE(calls_.empty());
}

// A run gets its job's token: restarting the job (a change of the setting or of the window's
// state) ends the run after its current step.
TEST_F(LifecycleTest, RestartingAJobCancelsTheRunItStarted) {
  lifecycle_->update(true, true, 0);
  ASSERT_EQ(tokens_.size(), 1u);
  EXPECT_FALSE(tokens_[0].isCancelled());
  elapse(CloudSyncLifecycle::kDebounce);
  ASSERT_EQ(tokens_.size(), 2u);
  lifecycle_->update(true, true, 1);  // only the debounced job restarts
  EXPECT_TRUE(tokens_[1].isCancelled());
  EXPECT_FALSE(tokens_[0].isCancelled());
  lifecycle_->setSceneActive(false);
  EXPECT_TRUE(tokens_[0].isCancelled());
}

TEST_F(LifecycleTest, ADestroyedScheduleNeverRunsAgain) {
  lifecycle_->update(true, true, 0);
  lifecycle_.reset();
  elapse(CloudSyncLifecycle::kDebounce);
  elapse(CloudSyncLifecycle::kPeriod);
  EXPECT_EQ(runs_, 1);
}

}  // namespace
}  // namespace vennic
