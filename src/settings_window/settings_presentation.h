#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/date.h"

namespace vennic {

// The settings window's decisions that need no display: which sync rows show, and how values read.
class SettingsPresentation {
 public:
  SettingsPresentation() = delete;

  // The rows of the sync section after the toggle and its caption.
  struct SyncRows {
    bool location = false;    // "数据位置"
    bool openFolder = false;  // "打开同步目录"
    bool status = false;
    bool details = false;     // "同步详情"
    bool lastSync = false;    // "上次同步"
    bool syncNow = false;     // "立即同步"
    bool operator==(const SyncRows&) const = default;
  };
  // With sync off only the toggle and its caption show; with it on, the folder, the status and the
  // sync button always, the others only when the controller holds what they show.
  static SyncRows syncRows(bool syncOn, bool hasDirectory, bool hasDiagnostic, bool hasLastSync);

  // The size slider's label: the whole part of the size.
  static std::string fontSizeLabel(double fontSize);
  // The line-spacing slider's label: exactly two fraction digits, with the C library's decimal
  // point for the process locale.
  static std::string lineSpacingLabel(double lineSpacing);
  // The preview's extra space between lines, in pixels.
  static double previewLineSpacing(double fontSize, double lineSpacing);

  // A count in the number format of `localeIdentifier` ("10,000").
  static std::string countText(std::int64_t count, const std::string& localeIdentifier);
  // A file size as file managers show it: decimal units, "Zero KB" for nothing.
  static std::string byteCountText(std::int64_t bytes, const std::string& localeIdentifier);
  // The time of day of `date` in the local time zone, without a date ("15:42", "3:42 PM").
  static std::string timeOfDayText(Date date, const std::string& localeIdentifier);
};

// The image-cache button's two flags: a clearing is running; the cache was cleared since the
// window's content was made.
class ImageCacheClearing {
 public:
  // A press: the label goes back to "清理图片缓存" with a progress indicator.
  void begin() {
    clearing_ = true;
    cleared_ = false;
  }
  // The removal completed (successfully or not: the platform reports no error).
  void finish() {
    clearing_ = false;
    cleared_ = true;
  }
  bool clearing() const { return clearing_; }
  bool cleared() const { return cleared_; }
  bool buttonSensitive() const { return !clearing_; }
  // The key of the button's text, looked up by the window.
  const char* labelKey() const { return cleared_ ? "图片缓存已清理" : "清理图片缓存"; }

 private:
  bool clearing_ = false;
  bool cleared_ = false;
};

}  // namespace vennic
