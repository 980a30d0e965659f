/*
 * Turns a sync error case into a localized message and a coded Error.
 */
#include "library/library_sync_error.h"

#include "library/localization.h"

namespace vennic {

std::string library_sync_error::errorDescription(LibrarySyncError error) {
  switch (error) {
    case LibrarySyncError::newerFormat: return L("云端资料版本较新，请更新Vennic后再同步。");
    case LibrarySyncError::changedAccount:
      return L("iCloud 账号已改变，为避免混入其他账号的资料，同步已暂停。本地资料仍可使用。");
    case LibrarySyncError::tooLarge: return L("同步资料过大，本地资料已保留。");
  }
  // Reached only by a value outside the enumerators, which gets the text of tooLarge.
  return L("同步资料过大，本地资料已保留。");
}

Error library_sync_error::toError(LibrarySyncError error) {
  // The codes are newerFormat 0, changedAccount 1 and tooLarge 2, so reordering the enum changes
  // them.
  return Error{kDomain, static_cast<long>(error), errorDescription(error)};
}

}  // namespace vennic
