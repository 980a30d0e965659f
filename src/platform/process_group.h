#pragma once

#include <sys/types.h>

#include <vector>

namespace vennic {

// The processes of a process group that still run (zombies waiting for their parent left out),
// read from /proc. For tests and measurements of what the translator starts.
std::vector<pid_t> runningProcessesInGroup(pid_t group);

}  // namespace vennic
