#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/async_queue.h"
#include "platform/result.h"
#include "platform/translation_error.h"

namespace vennic {

// One running translator: the stages of an Apertium mode as one process group under /bin/sh, fed
// requests on its standard input and answering each on its standard output up to a NUL (see
// ApertiumProtocol). Requests are answered in the order they were sent; several may be under way
// at once, so the stages work on them back to back. Main thread only.
//
// Both pipes are non-blocking and every read and write is asynchronous, so a request larger than
// the pipe's buffer never blocks the main loop while the translator's answer waits to be read.
// Each pipeline has its own GCancellable for its pending reads and writes: nothing left pending
// on a stopped pipeline can take an answer meant for the next one.
class ApertiumPipeline : public std::enable_shared_from_this<ApertiumPipeline> {
 public:
  using Answer = Result<std::string, TranslationError::Kind>;

  struct Limits {
    // How long the oldest request may wait for its answer, given its word count.
    std::function<std::chrono::milliseconds(std::size_t words)> timeout;
    // The longest answer taken; a longer one, or more bytes without a NUL, ends the pipeline.
    std::size_t answerLimit = 0;
    // How long a pipeline with nothing to do may take to end by itself once its input is
    // closed, before its group is killed.
    std::chrono::milliseconds exitGrace{300};
  };

  // Runs `commandLine` (a mode's command line, where "$1" and "$2" are the translator's options)
  // as `/bin/sh -c commandLine sh -n ""` in a new session and process group, standard error
  // silenced. None when it cannot be started.
  static std::shared_ptr<ApertiumPipeline> start(const std::string& commandLine, Limits limits);

  // Its own pending read holds a running pipeline: whoever starts one stops it, and it goes once
  // that read has returned.
  ~ApertiumPipeline();
  ApertiumPipeline(const ApertiumPipeline&) = delete;
  ApertiumPipeline& operator=(const ApertiumPipeline&) = delete;

  // Sends one encoded request. Its answer (the decoded text, or why there is none: timedOut,
  // translatorEnded, cancelled) arrives in the returned queue, once.
  AsyncQueue<Answer> send(std::string request, std::size_t words);

  // Fails every pending request with `reason` and ends the process group: at once when a request
  // is pending or `reason` is not cancelled, else by closing its input (killed after the grace).
  void stop(TranslationError::Kind reason);

  bool alive() const { return alive_; }
  // The process group (the shell's id); stays known after the pipeline stopped.
  pid_t processGroup() const { return group_; }

 private:
  struct Pending {
    std::size_t words;
    AsyncQueue<Answer> answer;
  };

  ApertiumPipeline(GSubprocess* process, Limits limits);
  void writeNext();
  void readNext();
  static void written(GObject* source, GAsyncResult* result, gpointer data);
  static void readDone(GObject* source, GAsyncResult* result, gpointer data);
  void take(std::string_view bytes);
  void armTimer();
  void disarmTimer();
  static gboolean timedOut(gpointer data);
  void watchStages();
  void unwatchStages();
  static gboolean stageEnded(gint fd, GIOCondition condition, gpointer data);
  void killGroup();

  GSubprocess* process_;
  GOutputStream* input_;  // owned by process_
  GInputStream* output_;  // owned by process_
  GCancellable* cancellable_;
  pid_t group_ = 0;
  Limits limits_;
  bool alive_ = true;
  bool writing_ = false;
  std::deque<std::string> unwritten_;  // requests not written yet, oldest first
  std::deque<Pending> pending_;        // requests sent and not answered, oldest first
  std::string partial_;                // an answer still without its NUL
  std::string readBuffer_;
  guint timer_ = 0;                    // the time-out of pending_.front()
  // One pidfd per stage. The shell keeps the output open while any stage lives, so the death of
  // a late stage would show as nothing but a time-out; watching the stages shows it at once.
  struct StageWatch {
    int pidfd;
    guint source;
  };
  std::vector<StageWatch> stages_;
  bool watching_ = false;
};

}  // namespace vennic
