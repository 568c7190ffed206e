// How the programs this process started have ended, detached ones included.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace tolmara::platform {

// Makes this process the reaper of its descendants' orphans, so that a program it
// started detached (RunProgram) becomes its child and its end can be read. False
// when the system refuses.
bool AdoptOrphans();

struct ChildEnd {
  pid_t pid;
  std::string how;  // "exited with status 1", "was killed by signal 9 (SIGKILL)"
};

// The children that have ended since the last call; never waits.
std::vector<ChildEnd> CollectEndedChildren();

}  // namespace tolmara::platform
