/*
 * Keeps a queue of alert kinds in step with the store and the window state. Changes of the watched
 * fields lead to update(), which drops the kinds that due() no longer accepts, appends the newly
 * due ones and emits. respond() leaves the queue alone: it clears the reason in the store or the
 * state and relies on that field's change signal to bring update() round.
 */
#include "library_window/library_alerts.h"

#include <algorithm>

#include "library/library_store.h"
#include "library/localization.h"
#include "library_window/library_window_state.h"
#include "library_window/window_texts.h"

namespace vennic {

LibraryAlerts::LibraryAlerts(LibraryStore& store, LibraryWindowState& state) : store_(store), state_(state) {
  for (auto field : {LibraryStore::Field::message, LibraryStore::Field::persistenceError,
                     LibraryStore::Field::pendingDeletionIDs}) {
    connections_.push_back(store_.signalChanged(field).connect(sigc::mem_fun(*this, &LibraryAlerts::update)));
  }
  for (auto field : {LibraryWindowState::Field::feedToRemove, LibraryWindowState::Field::dismissedPersistenceError}) {
    connections_.push_back(state_.signalChanged(field).connect(sigc::mem_fun(*this, &LibraryAlerts::update)));
  }
  // What is due when the window opens (an unreadable library file) queues at once.
  for (Kind kind : {Kind::message, Kind::deletion, Kind::removal}) {
    if (due(kind)) queue_.push_back(kind);
  }
}

LibraryAlerts::~LibraryAlerts() {
  // The slots hold a bare pointer to this object, so a later signal from the store or the state
  // would call into freed memory.
  for (auto& connection : connections_) connection.disconnect();
}

bool LibraryAlerts::due(Kind kind) const {
  switch (kind) {
    case Kind::message:
      // Dismissing silences only the persistence error; a message makes the alert due again by
      // itself.
      return store_.message() || (store_.persistenceError() && !state_.dismissedPersistenceError());
    case Kind::deletion: return !store_.pendingDeletionIDs().empty();
    case Kind::removal: return state_.feedToRemove().has_value();
  }
  return false;
}

void LibraryAlerts::update() {
  // Erasing first and appending after lets a kind that stays due keep its place: with deletion and
  // removal queued, ending the deletion as a message arrives leaves removal, then message.
  std::erase_if(queue_, [this](Kind kind) { return !due(kind); });
  for (Kind kind : {Kind::message, Kind::deletion, Kind::removal}) {
    if (due(kind) && std::find(queue_.begin(), queue_.end(), kind) == queue_.end()) queue_.push_back(kind);
  }
  // Emitted even when the queue is the same, since the text of a due alert may have changed.
  changed_.emit();
}

AlertContent LibraryAlerts::content(Kind kind) const {
  AlertContent content;
  switch (kind) {
    case Kind::message:
      content.heading = L("提示");
      // An unreadable library file outranks any later message.
      content.body = store_.persistenceError() ? *store_.persistenceError()
                                               : store_.message().value_or(std::string());
      content.responses = {{kOK, L("好")}};
      content.closeResponse = kClose;
      break;
    case Kind::deletion:
      content.heading =
          WindowTexts::fill(L("删除 %d 篇文章？"), "%d", std::to_string(store_.pendingDeletionIDs().size()));
      content.body = L("将清除文章和不再使用的译文，刷新订阅不会重新添加。此操作无法撤销。");
      content.responses = {{kDelete, L("删除文章"), true}, {kCancel, L("取消")}};
      content.defaultResponse = kCancel;
      content.closeResponse = kCancel;
      break;
    case Kind::removal: {
      const auto& feed = state_.feedToRemove();
      content.heading = L("移除订阅？");
      content.body = (feed ? feed->title : std::string()) + "\n" +
                     L("同时清除该订阅的本地文章、译文、收藏和阅读记录。此操作无法撤销。");
      content.responses = {{kRemove, L("移除订阅"), true}, {kCancel, L("取消")}};
      content.defaultResponse = kCancel;
      content.closeResponse = kCancel;
      break;
    }
  }
  return content;
}

void LibraryAlerts::respond(Kind kind, std::string_view response) {
  switch (kind) {
    case Kind::message:
      // One answer ends both reasons, whichever text was shown; with either left standing, due()
      // would still hold.
      store_.setMessage(std::nullopt);
      state_.setDismissedPersistenceError(true);
      return;
    case Kind::deletion:
      if (response == kDelete) {
        // A copy, because a reference would empty along with the pending set during the call.
        const LibraryStore::IDSet ids = store_.pendingDeletionIDs();
        store_.deleteArticles(ids);  // empties the pending set itself
      } else {
        store_.setPendingDeletionIDs({});
      }
      return;
    case Kind::removal: {
      const std::optional<Feed> feed = state_.feedToRemove();
      if (response == kRemove && feed) store_.removeFeed(feed->id);
      // Cleared for every answer, after the removal has used the feed's id, or the alert would
      // stay due.
      state_.setFeedToRemove(std::nullopt);
      return;
    }
  }
}

}  // namespace vennic
