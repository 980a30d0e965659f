#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/async.h"
#include "platform/translation_service.h"

namespace vennic {

// Runs a translation action with a fresh session whenever its configuration asks for one: setting
// a configuration that differs from the current one, or invalidating the current one, runs the
// action once (from the main loop, never inside the call); setting none starts nothing.
//
// Replacing, invalidating or clearing the configuration, and destroying the driver, cancel the
// running action: its token is cancelled and its session's pending calls end with `cancelled`.
// The next action starts only after the cancelled one has returned, so two runs of one driver
// never overlap. Main thread only; the service outlives the driver.
class TranslationTaskDriver {
 public:
  // The action gets the run's session and token; both stay valid until it returns.
  using Action = std::function<Task<>(TranslationSession& session, CancellationToken token)>;

  TranslationTaskDriver(TranslationService& service, Action action);
  ~TranslationTaskDriver();
  TranslationTaskDriver(const TranslationTaskDriver&) = delete;
  TranslationTaskDriver& operator=(const TranslationTaskDriver&) = delete;

  const std::optional<TranslationConfiguration>& configuration() const;
  // A configuration equal to the current one changes nothing.
  void setConfiguration(std::optional<TranslationConfiguration> configuration);
  // Runs the action again with the same pair; nothing without a configuration.
  void invalidate();

  // Whether an action is under way, a cancelled one that has not returned yet included.
  bool running() const;
  // Whether an action is under way or due to start from the loop.
  bool busy() const;

 private:
  struct State;
  static void restart(const std::shared_ptr<State>& state);
  static void scheduleStart(const std::shared_ptr<State>& state);
  static gboolean startIfWanted(gpointer data);
  static Task<> run(std::shared_ptr<State> state, Action action, std::shared_ptr<TranslationSession> session,
                    CancellationToken token);

  std::shared_ptr<State> state_;
};

}  // namespace vennic
