#pragma once

#include <string_view>
#include <vector>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "widgets/alert_content.h"

namespace vennic {

class LibraryStore;
class LibraryWindowState;

// The library window's three alerts, decided without a display: the message alert ("提示": a
// failed refresh or save, or the unreadable library file), the deletion confirmation and the
// subscription removal confirmation. Each is due while its reason holds; the due ones queue in
// the order they became due and only the first is shown, so two never stack. Their texts follow
// the library while they show (a new message, a deletion count a sync import changed).
//
// Both confirmations answer Return and Escape with "取消": nothing is deleted or removed by a
// key pressed in passing. Every answer, and every other way an alert goes, is its dismissal.
class LibraryAlerts {
 public:
  enum class Kind { message, deletion, removal };

  static constexpr const char* kOK = "ok";
  static constexpr const char* kCancel = "cancel";
  static constexpr const char* kDelete = "delete";
  static constexpr const char* kRemove = "remove";
  static constexpr const char* kClose = "close";

  LibraryAlerts(LibraryStore& store, LibraryWindowState& state);
  ~LibraryAlerts();
  LibraryAlerts(const LibraryAlerts&) = delete;
  LibraryAlerts& operator=(const LibraryAlerts&) = delete;

  bool due(Kind kind) const;
  // The due alerts, oldest first; the first is the one to show.
  const std::vector<Kind>& queue() const { return queue_; }
  // The alert's texts and buttons as they stand, in the interface language.
  AlertContent content(Kind kind) const;
  // The user answered the alert (any response id; an unknown one counts as a dismissal).
  void respond(Kind kind, std::string_view response);

  // The queue or the texts of a due alert changed.
  sigc::signal<void()>& signalChanged() { return changed_; }
  // Looks at everything again (the interface language changed).
  void update();

 private:
  LibraryStore& store_;
  LibraryWindowState& state_;
  std::vector<Kind> queue_;
  sigc::signal<void()> changed_;
  std::vector<sigc::connection> connections_;
};

}  // namespace vennic
