#pragma once

#include <array>
#include <string>

#include "platform/error.h"

namespace vennic {

// The errors of the folder sync that concern the library itself, in this order. The sync raises
// newerFormat and tooLarge for what it reads; the store raises changedAccount.
enum class LibrarySyncError { newerFormat, changedAccount, tooLarge };

namespace library_sync_error {

inline constexpr std::array<LibrarySyncError, 3> kAllCases = {
    LibrarySyncError::newerFormat, LibrarySyncError::changedAccount, LibrarySyncError::tooLarge};

inline constexpr const char* kDomain = "LibrarySyncError";

// The case's message in the interface language; never empty.
std::string errorDescription(LibrarySyncError error);

// The error as the user sees it, coded by the case's position.
Error toError(LibrarySyncError error);

}  // namespace library_sync_error

}  // namespace vennic
