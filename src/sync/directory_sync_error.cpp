/*
 * Maps each folder error to a localized message, a fixed diagnostic name and a general Error
 * carrying both the message and a numeric code.
 */
#include "sync/directory_sync_error.h"

#include "library/localization.h"

namespace vennic {

std::string directory_sync_error::errorDescription(DirectorySyncError error) {
  switch (error) {
    case DirectorySyncError::unavailable: return L("请登录 iCloud 并开启 iCloud Drive，本地资料仍可使用。");
    case DirectorySyncError::unreadableDirectory: return L("暂时无法读取 iCloud 同步目录，本地资料已保留。");
    case DirectorySyncError::invalidDeviceIdentifier: return L("设备同步标识无效，本地资料已保留。");
    case DirectorySyncError::waitingForDownload: return L("正在下载 iCloud 资料，稍后自动合并。");
  }
  // Reached only by a value outside the enum; it gets the unreadableDirectory text, matching the
  // fallback in caseName().
  return L("暂时无法读取 iCloud 同步目录，本地资料已保留。");
}

std::string_view directory_sync_error::caseName(DirectorySyncError error) {
  switch (error) {
    case DirectorySyncError::unavailable: return "unavailable";
    case DirectorySyncError::unreadableDirectory: return "unreadableDirectory";
    case DirectorySyncError::invalidDeviceIdentifier: return "invalidDeviceIdentifier";
    case DirectorySyncError::waitingForDownload: return "waitingForDownload";
  }
  return "unreadableDirectory";
}

Error directory_sync_error::toError(DirectorySyncError error) {
  // The code is the enum position, from 0 for unavailable to 3 for waitingForDownload, so
  // reordering the cases changes the codes.
  return Error{kDomain, static_cast<long>(error), errorDescription(error)};
}

}  // namespace vennic
