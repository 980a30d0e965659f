#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace vennic {

// The folder layer's own errors, in this order.
enum class DirectorySyncError { unavailable, unreadableDirectory, invalidDeviceIdentifier, waitingForDownload };

namespace directory_sync_error {

inline constexpr std::array<DirectorySyncError, 4> kAllCases = {
    DirectorySyncError::unavailable, DirectorySyncError::unreadableDirectory,
    DirectorySyncError::invalidDeviceIdentifier, DirectorySyncError::waitingForDownload};

inline constexpr const char* kDomain = "DirectorySyncError";

// The case's message in the interface language; never empty. Main thread (it reads the setting).
std::string errorDescription(DirectorySyncError error);
// The case's name, as diagnostics show it ("unreadableDirectory").
std::string_view caseName(DirectorySyncError error);
// The error as the user sees it, coded by the case's position.
Error toError(DirectorySyncError error);

}  // namespace directory_sync_error

}  // namespace vennic
