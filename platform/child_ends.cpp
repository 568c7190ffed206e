// Reaping adopted children and saying how they ended.
#include "platform/child_ends.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cstring>

namespace tolmara::platform {
namespace {

// Turns a wait status into words: a kill by signal 9 gives "was killed by signal 9 (SIGKILL)",
// while a number with no known name drops the parenthesis.
std::string HowItEnded(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int number = WTERMSIG(status);
    const char* name = ::sigabbrev_np(number);
    return "was killed by signal " + std::to_string(number) + (name ? std::string(" (SIG") + name + ")" : "");
  }
  // Any status that is neither an exit nor a signal.
  return "ended";
}

}  // namespace

// Sets the subreaper flag on this process; a nonzero result from prctl means the system refused.
bool AdoptOrphans() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0; }

std::vector<ChildEnd> CollectEndedChildren() {
  std::vector<ChildEnd> ends;
  int status = 0;
  // WNOHANG makes waitpid return 0 while children still run and -1 when there are none, and either
  // ends the loop, so the call never blocks.
  for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;) ends.push_back({pid, HowItEnded(status)});
  return ends;
}

}  // namespace tolmara::platform
