#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vennic {

// A window frame in logical pixels.
struct FrameRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  bool operator==(const FrameRect&) const = default;
};

// The main window's remembered frame: its text form in the user defaults and the rules for
// restoring and saving it. GTK can neither read nor set a window's position, so the origin is
// always written as 0 and ignored on reading; placing the window is left to the window manager.
// A maximised window is remembered as maximised, with the size it returns to when unmaximised.
class WindowFrame {
 public:
  WindowFrame() = delete;

  // The user-defaults key of the saved frame.
  static constexpr const char* kFrameKey = "readerWindowFrameAfterStartup";
  // The three-column layout's minimum: restored frames are never smaller, narrower frames are not
  // saved after the first save.
  static constexpr double kMinimumWidth = 792;
  static constexpr double kMinimumHeight = 360;
  // The window's content size while the splash shows.
  static constexpr int kSplashWidth = 600;
  static constexpr int kSplashHeight = 520;
  // The size a first-use window, which opens maximised, returns to when unmaximised.
  static constexpr double kFirstUseWidth = 1120;
  static constexpr double kFirstUseHeight = 760;
  // Follows the frame in the text form of a maximised window.
  static constexpr const char* kMaximizedWord = "maximized";

  // "{{x, y}, {w, h}}", the text form the key has always held, followed by " maximized" for a
  // maximised window (a reader of the old form takes only the frame).
  static std::string text(const FrameRect& frame, bool maximized = false);
  // Whether the text form is a maximised window's; the old form never is.
  static bool maximizedIn(std::string_view text);
  // Reads the numbers of the text form in order; a missing or unreadable number counts as 0, so
  // text without numbers gives an empty frame.
  static FrameRect fromText(std::string_view text);

  // The size to restore: at least the minimum, at most the monitor (when one is known); a monitor
  // smaller than the minimum wins.
  static FrameRect restored(const FrameRect& saved, const std::optional<FrameRect>& monitor);

  // Whether a frame seen after the restore may be saved: never in full screen, never narrower than
  // the minimum (a window squeezed to a small size keeps the last good frame).
  static bool shouldSave(double width, bool fullscreen);
};

}  // namespace vennic
