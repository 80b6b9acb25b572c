// Runs a check without the superuser's rights, so that tests about
// permissions mean the same under root (as CI runs) as for a user.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace tolvane::testing {

// Runs `check` as it is for an ordinary user; as root, in a child process
// switched to the user "nobody". Returns what the check returned.
inline bool unprivileged(const std::function<bool()>& check) {
  if (geteuid() != 0) return check();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tolvane::testing
