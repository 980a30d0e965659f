/*
 * Translates single texts and batches through one pipeline per session, started when first needed
 * and replaced when found dead. Preparing, translating one text and answering a batch are
 * coroutines that obtain the pipeline from the same function, send encoded requests and await the
 * answers. They share a reference-counted core instead of the session object, so they can finish
 * after the session is destroyed. Ending the session marks the core cancelled, which each
 * coroutine checks before it starts work.
 */
#include "platform/apertium_translation_session.h"

#include <gio/gio.h>

#include <algorithm>

#include "platform/apertium_protocol.h"
#include "platform/utf8.h"

namespace vennic {
namespace {

using Kind = TranslationError::Kind;

// The mode's own command line in null-flush form, as `apertium-wblank-mode -z` prints it; none
// when the tool is missing or fails.
Task<std::optional<std::string>> modeCommandLine(std::string modeFile, GCancellable* cancellable) {
  // `argv` borrows the characters of `modeFile`, which is taken by value so that it lives in the
  // coroutine's own frame.
  const gchar* argv[] = {"apertium-wblank-mode", "-z", modeFile.c_str(), nullptr};
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(
      argv, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE), &error);
  if (process == nullptr) {
    g_clear_error(&error);
    co_return std::nullopt;
  }
  auto result = co_await gioAsync([&](GAsyncReadyCallback callback, gpointer data) {
    g_subprocess_communicate_utf8_async(process, nullptr, cancellable, callback, data);
  });
  gchar* printed = nullptr;
  // The exit status may be asked for only once the process has ended, so it comes second, after
  // the finish call has succeeded.
  const bool ok = g_subprocess_communicate_utf8_finish(process, result, &printed, nullptr, &error) &&
                  g_subprocess_get_successful(process);
  g_clear_error(&error);
  g_object_unref(process);
  std::optional<std::string> command;
  if (ok && printed != nullptr) {
    std::string text = printed;
    // Trailing whitespace is cut, so a command followed by a newline loses the newline; output of
    // nothing but whitespace counts as no command.
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    if (end != std::string::npos) command = text.substr(0, end + 1);
  }
  g_free(printed);
  co_return command;
}

}  // namespace

struct ApertiumTranslationSession::Core {
  TranslationConfiguration pair;
  std::optional<std::string> modeFile;
  ApertiumPipeline::Limits limits;
  std::optional<std::string> commandLine;  // found once per session
  std::shared_ptr<ApertiumPipeline> pipeline;
  GCancellable* cancellable = g_cancellable_new();  // for the look-up of the command line
  bool cancelled = false;

  ~Core() { g_object_unref(cancellable); }

  TranslationError error(Kind kind) const { return TranslationError{kind, pair.sourceLanguage, pair.targetLanguage}; }

  // Runs from both cancel() and the destructor, so a second call does nothing. The flag is set
  // first, so that code resumed by the calls below already finds the session ended.
  void end() {
    if (cancelled) return;
    cancelled = true;
    g_cancellable_cancel(cancellable);
    if (pipeline) pipeline->stop(Kind::cancelled);
  }
};

ApertiumTranslationSession::ApertiumTranslationSession(TranslationConfiguration pair,
                                                       std::optional<std::string> modeFile,
                                                       ApertiumPipeline::Limits limits)
    : TranslationSession(pair), core_(std::make_shared<Core>()) {
  // The base class was given `pair` before this body runs, so it can be moved from here.
  core_->pair = std::move(pair);
  core_->modeFile = std::move(modeFile);
  core_->limits = std::move(limits);
}

ApertiumTranslationSession::~ApertiumTranslationSession() { core_->end(); }

void ApertiumTranslationSession::cancel() { core_->end(); }

std::optional<pid_t> ApertiumTranslationSession::processGroup() const {
  if (core_->pipeline && core_->pipeline->alive()) return core_->pipeline->processGroup();
  return std::nullopt;
}

Task<Result<Ok, TranslationError>> ApertiumTranslationSession::prepareTranslation() { return prepare(core_); }

Task<Result<TranslationResponse, TranslationError>> ApertiumTranslationSession::translate(std::string text) {
  return translateOne(core_, std::move(text));
}

TranslationBatch ApertiumTranslationSession::translate(std::vector<TranslationRequest> requests) {
  TranslationBatch::Opened opened = TranslationBatch::open();
  // The batch is handed back while the spawned coroutine fills it through the writer; passing
  // `core_` by value keeps the state alive for it.
  spawn(answerBatch(core_, std::move(requests), opened.writer));
  return std::move(opened.batch);
}

Task<Result<std::shared_ptr<ApertiumPipeline>, TranslationError>> ApertiumTranslationSession::pipeline(
    std::shared_ptr<Core> core) {
  if (core->cancelled) co_return core->error(Kind::cancelled);
  if (core->pipeline && core->pipeline->alive()) co_return core->pipeline;
  if (!core->modeFile) co_return core->error(Kind::unsupportedPair);
  // Checked before each start, even when the command line is already known, so a pair removed in
  // the meantime is reported as not installed.
  if (!g_file_test(core->modeFile->c_str(), G_FILE_TEST_IS_REGULAR)) co_return core->error(Kind::notInstalled);
  if (!core->commandLine) {
    std::optional<std::string> command = co_await modeCommandLine(*core->modeFile, core->cancellable);
    // Cancelling also makes the look-up return none, so this test must come first or the caller
    // would see notInstalled. It also keeps a pipeline from starting after end() has run, when no
    // later call to end() would stop it.
    if (core->cancelled) co_return core->error(Kind::cancelled);
    if (!command) co_return core->error(Kind::notInstalled);
    core->commandLine = std::move(command);
  }
  // Another call may have started one while the command line was looked up.
  if (core->pipeline && core->pipeline->alive()) co_return core->pipeline;
  // Nothing suspends between the check above and this assignment, so two calls that looked up the
  // command line together still end up with one pipeline.
  core->pipeline = ApertiumPipeline::start(*core->commandLine, core->limits);
  if (!core->pipeline) co_return core->error(Kind::notInstalled);
  co_return core->pipeline;
}

Task<Result<Ok, TranslationError>> ApertiumTranslationSession::prepare(std::shared_ptr<Core> core) {
  auto started = co_await pipeline(core);
  if (!started) co_return started.error();
  // An empty request passes every stage once: loaded dictionaries, or the error of a missing one.
  AsyncQueue<ApertiumPipeline::Answer> answer = started.value()->send(ApertiumProtocol::encodeRequest(""), 0);
  ApertiumPipeline::Answer warmed = co_await answer.pop();
  // A pipeline's answer carries only the kind of failure; the core adds the languages.
  if (!warmed) co_return core->error(warmed.error());
  co_return Ok{};
}

Task<Result<TranslationResponse, TranslationError>> ApertiumTranslationSession::translateOne(std::shared_ptr<Core> core,
                                                                                           std::string text) {
  if (core->cancelled) co_return core->error(Kind::cancelled);
  // Blank text comes back with an empty translation and starts no process, so it succeeds even for
  // a pair without an engine. The cancelled test above is needed because this path does not reach
  // the one in pipeline().
  if (Utf8::isBlank(text)) co_return TranslationResponse{std::move(text), "", std::nullopt};
  auto started = co_await pipeline(core);
  if (!started) co_return started.error();
  AsyncQueue<ApertiumPipeline::Answer> answer =
      started.value()->send(ApertiumProtocol::encodeRequest(text), ApertiumProtocol::wordCount(text));
  ApertiumPipeline::Answer translated = co_await answer.pop();
  if (!translated) co_return core->error(translated.error());
  co_return TranslationResponse{std::move(text), std::move(translated.value()), std::nullopt};
}

Task<> ApertiumTranslationSession::answerBatch(std::shared_ptr<Core> core, std::vector<TranslationRequest> requests,
                                               TranslationBatch::Writer writer) {
  const bool anyText = std::any_of(requests.begin(), requests.end(),
                                   [](const TranslationRequest& request) { return !Utf8::isBlank(request.sourceText); });
  std::shared_ptr<ApertiumPipeline> running;
  if (anyText) {
    auto started = co_await pipeline(core);
    if (!started) {
      writer.fail(started.error());
      co_return;
    }
    // The whole batch stays on this pipeline; if it ends midway, the requests left are not moved
    // to a replacement.
    running = started.value();
  } else if (core->cancelled) {
    // A batch that is empty or wholly blank does not call pipeline(), so cancellation is checked
    // here.
    writer.fail(core->error(Kind::cancelled));
    co_return;
  }
  // Every request goes out at once, so the stages work on them back to back; blank texts are
  // answered without asking.
  std::vector<std::optional<AsyncQueue<ApertiumPipeline::Answer>>> answers;
  answers.reserve(requests.size());
  for (const TranslationRequest& request : requests) {
    if (Utf8::isBlank(request.sourceText)) {
      // An empty slot keeps `answers` in step with `requests`, index by index.
      answers.emplace_back();
    } else {
      // `running` is set here, since a text that is not blank made `anyText` true.
      answers.emplace_back(running->send(ApertiumProtocol::encodeRequest(request.sourceText),
                                         ApertiumProtocol::wordCount(request.sourceText)));
    }
  }
  for (std::size_t i = 0; i < requests.size(); ++i) {
    std::string translation;
    if (answers[i]) {
      ApertiumPipeline::Answer answer = co_await answers[i]->pop();
      if (!answer) {
        // The first failure ends the batch: if the third of five fails, two responses have gone
        // out and the last two requests get none.
        writer.fail(core->error(answer.error()));
        co_return;
      }
      translation = std::move(answer.value());
    }
    writer.respond(TranslationResponse{std::move(requests[i].sourceText), std::move(translation),
                                       std::move(requests[i].clientIdentifier)});
  }
  // An empty batch comes straight here and finishes without a response.
  writer.finish();
}

}  // namespace vennic
