// A disk that fills up: no file written past a given size.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>

namespace tolvane::testing {

// Runs `check` in a child process that cannot make any file larger than
// `bytes`: a write past that point fails as it would on a full disk
// (EFBIG rather than ENOSPC, the same path through the program). Returns
// what the check returned.
inline bool on_a_full_disk(std::size_t bytes, const std::function<bool()>& check) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const rlimit limit{bytes, bytes};
    ::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tolvane::testing
