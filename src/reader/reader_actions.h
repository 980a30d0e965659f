#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "library/reading_mode.h"
#include "widgets/alert_content.h"

namespace vennic {

class ReaderScreenModel;

// One action of the reader's header as it shows now: whether it is there, its text (the button's
// accessible name), its symbol (a SymbolTable name) and its help text. Texts are in the interface
// language, looked up at every call.
struct ReaderAction {
  enum class Kind { star, readLater, read, remove, browser, fullWindow };

  Kind kind;
  bool shown = true;
  std::string label;
  std::string_view symbol;
  std::string help;

  bool operator==(const ReaderAction&) const = default;
};

// The header's decisions, without a widget: the buttons after the mode picker, in their order,
// from the screen's state and whether the reader fills the window; the picker's entries; the
// deletion confirmation.
class ReaderActions {
 public:
  ReaderActions() = delete;

  static constexpr const char* kDelete = "delete";
  static constexpr const char* kCancel = "cancel";

  // Star, read later, read or unread, delete, open in browser, full-window reading.
  static std::vector<ReaderAction> describe(const ReaderScreenModel& model, bool fullWindowReading);

  // The picker's entries: the three modes' raw values through L(), in the order of ReadingMode.
  static std::vector<std::string> modeLabels();
  static std::size_t modeIndex(ReadingMode mode);

  // Deleting asks first. Return and Escape answer "取消": no article goes by a key pressed in
  // passing (without a default the destructive button would take Return).
  static AlertContent deletionAlert();
};

}  // namespace vennic
