/*
 * Scans /proc and keeps the processes whose stat line shows the wanted group and a state other
 * than zombie. The result is a snapshot: processes may start or end during the scan.
 */
#include "platform/process_group.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace vennic {

std::vector<pid_t> runningProcessesInGroup(pid_t group) {
  std::vector<pid_t> found;
  // With an error code, a /proc that cannot be opened yields an empty list, not an exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process may exit after its folder was listed; its stat file then gives no line and it is
    // skipped.
    if (!std::getline(stat, line)) continue;
    // "pid (name) state parent group ...": the name may hold spaces and brackets, so read after its
    // last ")".
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0, processGroup = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld %ld", &state, &parent, &processGroup) != 3) continue;
    if (processGroup == group && state != 'Z') found.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return found;
}

}  // namespace vennic
