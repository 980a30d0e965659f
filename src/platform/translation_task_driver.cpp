#include "platform/translation_task_driver.h"

namespace vennic {

struct TranslationTaskDriver::State {
  TranslationService* service;
  Action action;
  std::optional<TranslationConfiguration> configuration;
  // The action under way, if any.
  std::shared_ptr<TranslationSession> session;
  std::optional<CancellationToken> token;
  bool wanted = false;     // a run is due once nothing runs any more
  bool scheduled = false;  // a start is waiting in the main loop
  bool destroyed = false;
};

TranslationTaskDriver::TranslationTaskDriver(TranslationService& service, Action action)
    : state_(std::make_shared<State>()) {
  state_->service = &service;
  state_->action = std::move(action);
}

TranslationTaskDriver::~TranslationTaskDriver() {
  state_->destroyed = true;
  state_->wanted = false;
  if (state_->token) state_->token->cancel();
  if (state_->session) state_->session->cancel();
}

const std::optional<TranslationConfiguration>& TranslationTaskDriver::configuration() const {
  return state_->configuration;
}

void TranslationTaskDriver::setConfiguration(std::optional<TranslationConfiguration> configuration) {
  if (configuration == state_->configuration) return;
  state_->configuration = std::move(configuration);
  restart(state_);
}

void TranslationTaskDriver::invalidate() {
  if (state_->configuration) restart(state_);
}

bool TranslationTaskDriver::running() const { return state_->session != nullptr; }

bool TranslationTaskDriver::busy() const { return running() || (state_->wanted && state_->configuration); }

void TranslationTaskDriver::restart(const std::shared_ptr<State>& state) {
  if (state->token) state->token->cancel();
  if (state->session) state->session->cancel();
  state->wanted = state->configuration.has_value();
  if (state->wanted) scheduleStart(state);
}

void TranslationTaskDriver::scheduleStart(const std::shared_ptr<State>& state) {
  if (state->scheduled) return;
  state->scheduled = true;
  g_idle_add_full(
      G_PRIORITY_DEFAULT, &TranslationTaskDriver::startIfWanted, new std::shared_ptr<State>(state),
      [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
}

gboolean TranslationTaskDriver::startIfWanted(gpointer data) {
  std::shared_ptr<State> state = *static_cast<std::shared_ptr<State>*>(data);
  state->scheduled = false;
  // A run still under way starts the next one when it returns.
  if (state->destroyed || !state->wanted || !state->configuration || state->session) return G_SOURCE_REMOVE;
  state->wanted = false;
  state->session = state->service->makeSession(*state->configuration);
  state->token = CancellationToken();
  spawn(run(state, state->action, state->session, *state->token));
  return G_SOURCE_REMOVE;
}

Task<> TranslationTaskDriver::run(std::shared_ptr<State> state, Action action,
                                  std::shared_ptr<TranslationSession> session, CancellationToken token) {
  // The action and the session are this frame's own: the driver may be gone before it returns.
  co_await action(*session, token);
  if (state->session == session) {
    state->session.reset();
    state->token.reset();
  }
  session.reset();  // ends what the session runs before the next one starts
  if (!state->destroyed && state->wanted) scheduleStart(state);
}

}  // namespace vennic
