#include "platform/apertium_pipeline.h"

#include <gio/gunixinputstream.h>
#include <gio/gunixoutputstream.h>
#include <glib-unix.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "platform/apertium_protocol.h"

namespace vennic {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// A write to a translator that has just died must fail with EPIPE rather than end the program.
// GTK ignores SIGPIPE when it starts; programs without GTK (tests, tools) do not.
void ignoreBrokenPipes() {
  static std::once_flag once;
  std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}

// Runs in the child between fork and exec: only async-signal-safe calls. The ignored SIGPIPE is
// ours, not the stages': when one stage dies, the one writing to it must die too, down to the
// first, so that the shell ends and its output closes instead of the stages writing into nothing.
void newProcessGroup(gpointer) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &standard, nullptr);
  setsid();
}

guint millisecondsOf(std::chrono::milliseconds delay) {
  const auto count = std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, std::numeric_limits<guint>::max());
  return static_cast<guint>(count);
}

template <typename T>
void deleteHeld(gpointer data) {
  delete static_cast<T*>(data);
}

// The pipeline that a pending read or write held, let go of by its callback.
std::shared_ptr<ApertiumPipeline> released(gpointer data) {
  auto* held = static_cast<std::shared_ptr<ApertiumPipeline>*>(data);
  std::shared_ptr<ApertiumPipeline> pipeline = std::move(*held);
  delete held;
  return pipeline;
}

// Kills what is left of a group that was asked to end by itself, unless its shell has ended.
struct LateKill {
  GSubprocess* process;
  pid_t group;
  ~LateKill() { g_object_unref(process); }
};

gboolean killLate(gpointer data) {
  auto* late = static_cast<LateKill*>(data);
  // Once the shell has been reaped, every stage it waited for has ended too.
  if (g_subprocess_get_identifier(late->process) != nullptr) kill(-late->group, SIGKILL);
  return G_SOURCE_REMOVE;
}

}  // namespace

std::shared_ptr<ApertiumPipeline> ApertiumPipeline::start(const std::string& commandLine, Limits limits) {
  ignoreBrokenPipes();
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
      G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  // Its own group, so that a time-out or the end of the session ends every stage at once.
  g_subprocess_launcher_set_child_setup(launcher, newProcessGroup, nullptr, nullptr);
  // The mode's "$1" takes "-n" (no marks on unknown words); "$2" stays empty.
  const gchar* argv[] = {"/bin/sh", "-c", commandLine.c_str(), "sh", "-n", "", nullptr};
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv, &error);
  g_object_unref(launcher);
  if (process == nullptr) {
    g_clear_error(&error);
    return nullptr;
  }
  std::shared_ptr<ApertiumPipeline> pipeline(new ApertiumPipeline(process, std::move(limits)));
  // GSubprocess makes blocking pipes: a large write would then block the main loop while the
  // translator waits for its own answer to be read.
  const int in = g_unix_output_stream_get_fd(G_UNIX_OUTPUT_STREAM(pipeline->input_));
  const int out = g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(pipeline->output_));
  if (!g_unix_set_fd_nonblocking(in, TRUE, nullptr) || !g_unix_set_fd_nonblocking(out, TRUE, nullptr)) {
    pipeline->stop(TranslationError::Kind::translatorEnded);
    return nullptr;
  }
  pipeline->readNext();
  return pipeline;
}

ApertiumPipeline::ApertiumPipeline(GSubprocess* process, Limits limits)
    : process_(process),
      input_(g_subprocess_get_stdin_pipe(process)),
      output_(g_subprocess_get_stdout_pipe(process)),
      cancellable_(g_cancellable_new()),
      group_(static_cast<pid_t>(std::atoi(g_subprocess_get_identifier(process)))),
      limits_(std::move(limits)),
      readBuffer_(kReadChunk, '\0') {}

ApertiumPipeline::~ApertiumPipeline() {
  // Pending reads and writes hold the pipeline, so this runs only after stop() has released them.
  disarmTimer();
  unwatchStages();
  g_object_unref(cancellable_);
  g_object_unref(process_);
}

AsyncQueue<ApertiumPipeline::Answer> ApertiumPipeline::send(std::string request, std::size_t words) {
  AsyncQueue<Answer> answer;
  if (!alive_) {
    answer.push(TranslationError::Kind::translatorEnded);
    return answer;
  }
  pending_.push_back(Pending{words, answer});
  unwritten_.push_back(std::move(request));
  armTimer();
  writeNext();
  return answer;
}

void ApertiumPipeline::stop(TranslationError::Kind reason) {
  if (!alive_) return;
  alive_ = false;
  disarmTimer();
  unwatchStages();
  const bool busy = !pending_.empty();
  std::deque<Pending> failed;
  failed.swap(pending_);
  partial_.clear();
  for (Pending& request : failed) request.answer.push(reason);
  g_cancellable_cancel(cancellable_);
  if (busy || reason != TranslationError::Kind::cancelled) {
    killGroup();
    return;
  }
  // Nothing under way: a closed input lets every stage flush and end by itself, which leaves no
  // orphan for anyone to reap. A write still finishing closes it from its callback.
  if (!writing_) g_output_stream_close(input_, nullptr, nullptr);
  g_timeout_add_full(G_PRIORITY_DEFAULT, millisecondsOf(limits_.exitGrace), killLate,
                     new LateKill{G_SUBPROCESS(g_object_ref(process_)), group_}, deleteHeld<LateKill>);
}

void ApertiumPipeline::killGroup() { kill(-group_, SIGKILL); }

void ApertiumPipeline::writeNext() {
  if (writing_ || unwritten_.empty() || !alive_) return;
  writing_ = true;
  const std::string& request = unwritten_.front();  // stays in place until its write is done
  g_output_stream_write_all_async(input_, request.data(), request.size(), G_PRIORITY_DEFAULT, cancellable_,
                                  &ApertiumPipeline::written, new std::shared_ptr<ApertiumPipeline>(shared_from_this()));
}

void ApertiumPipeline::written(GObject*, GAsyncResult* result, gpointer data) {
  std::shared_ptr<ApertiumPipeline> self = released(data);
  GError* error = nullptr;
  const gboolean ok = g_output_stream_write_all_finish(self->input_, result, nullptr, &error);
  g_clear_error(&error);
  self->writing_ = false;
  if (!self->alive_) {
    g_output_stream_close(self->input_, nullptr, nullptr);
    return;
  }
  if (!ok) {
    // EPIPE: the translator has gone.
    self->stop(TranslationError::Kind::translatorEnded);
    return;
  }
  self->unwritten_.pop_front();
  self->writeNext();
}

void ApertiumPipeline::readNext() {
  g_input_stream_read_async(output_, readBuffer_.data(), readBuffer_.size(), G_PRIORITY_DEFAULT, cancellable_,
                            &ApertiumPipeline::readDone, new std::shared_ptr<ApertiumPipeline>(shared_from_this()));
}

void ApertiumPipeline::readDone(GObject*, GAsyncResult* result, gpointer data) {
  std::shared_ptr<ApertiumPipeline> self = released(data);
  GError* error = nullptr;
  const gssize count = g_input_stream_read_finish(self->output_, result, &error);
  g_clear_error(&error);
  if (!self->alive_) return;
  if (count <= 0) {
    // End of file or a broken pipe: a stage has ended, and with it the whole pipeline.
    self->stop(TranslationError::Kind::translatorEnded);
    return;
  }
  self->take(std::string_view(self->readBuffer_.data(), static_cast<std::size_t>(count)));
  if (self->alive_) self->readNext();
}

void ApertiumPipeline::take(std::string_view bytes) {
  partial_.append(bytes);
  std::size_t start = 0;
  for (std::size_t end; (end = partial_.find('\0', start)) != std::string::npos; start = end + 1) {
    const std::string_view answer(partial_.data() + start, end - start);
    // The stages add an empty flush of their own now and then; every real answer holds ".[]".
    if (answer.empty()) continue;
    if (pending_.empty() || answer.size() > limits_.answerLimit) {
      // An answer nobody asked for (the pipeline is out of step with its requests), or a runaway.
      stop(TranslationError::Kind::translatorEnded);
      return;
    }
    Pending request = std::move(pending_.front());
    pending_.pop_front();
    disarmTimer();
    request.answer.push(ApertiumProtocol::decodeAnswer(answer));
    armTimer();
    // An answer has passed every stage, so all of them have started.
    watchStages();
  }
  partial_.erase(0, start);
  if (partial_.size() > limits_.answerLimit) stop(TranslationError::Kind::translatorEnded);
}

void ApertiumPipeline::armTimer() {
  if (timer_ != 0 || pending_.empty() || !alive_) return;
  const std::chrono::milliseconds limit = limits_.timeout(pending_.front().words);
  timer_ = g_timeout_add_full(G_PRIORITY_DEFAULT, millisecondsOf(limit), &ApertiumPipeline::timedOut,
                              new std::weak_ptr<ApertiumPipeline>(weak_from_this()),
                              deleteHeld<std::weak_ptr<ApertiumPipeline>>);
}

void ApertiumPipeline::disarmTimer() {
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = 0;
}

gboolean ApertiumPipeline::timedOut(gpointer data) {
  std::shared_ptr<ApertiumPipeline> self = static_cast<std::weak_ptr<ApertiumPipeline>*>(data)->lock();
  if (!self) return G_SOURCE_REMOVE;
  self->timer_ = 0;  // this source ends by returning G_SOURCE_REMOVE
  self->stop(TranslationError::Kind::timedOut);
  return G_SOURCE_REMOVE;
}

void ApertiumPipeline::watchStages() {
  if (watching_ || !alive_) return;
  watching_ = true;
  // The shell's children are the stages (Linux lists them here).
  const std::string list = "/proc/" + std::to_string(group_) + "/task/" + std::to_string(group_) + "/children";
  gchar* text = nullptr;
  if (!g_file_get_contents(list.c_str(), &text, nullptr, nullptr)) return;
  gchar** pids = g_strsplit_set(text, " \n", -1);
  g_free(text);
  for (gchar** each = pids; *each != nullptr; ++each) {
    if (**each == '\0') continue;
    // Through syscall(): Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(std::atol(*each)), 0));
    if (pidfd < 0) continue;
    auto* watcher = new std::pair<std::weak_ptr<ApertiumPipeline>, int>(weak_from_this(), pidfd);
    const guint source = g_unix_fd_add_full(G_PRIORITY_DEFAULT, pidfd, G_IO_IN, &ApertiumPipeline::stageEnded, watcher,
                                            deleteHeld<std::pair<std::weak_ptr<ApertiumPipeline>, int>>);
    stages_.push_back(StageWatch{pidfd, source});
  }
  g_strfreev(pids);
}

void ApertiumPipeline::unwatchStages() {
  for (const StageWatch& stage : stages_) {
    if (stage.source != 0) g_source_remove(stage.source);
    close(stage.pidfd);
  }
  stages_.clear();
}

gboolean ApertiumPipeline::stageEnded(gint, GIOCondition, gpointer data) {
  const auto& [pipeline, pidfd] = *static_cast<std::pair<std::weak_ptr<ApertiumPipeline>, int>*>(data);
  std::shared_ptr<ApertiumPipeline> self = pipeline.lock();
  if (!self) return G_SOURCE_REMOVE;
  for (StageWatch& stage : self->stages_) {
    if (stage.pidfd == pidfd) stage.source = 0;  // this source ends by returning G_SOURCE_REMOVE
  }
  self->stop(TranslationError::Kind::translatorEnded);
  return G_SOURCE_REMOVE;
}

}  // namespace vennic
