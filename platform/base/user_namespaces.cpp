/*
 * Forks a child that tries unshare(CLONE_NEWUSER) and reports the result by its exit status,
 * leaving the caller's own namespaces unchanged.
 */
#include "platform/base/user_namespaces.h"

#include <sched.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace base {

bool CanCreateUserNamespace() {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) _exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
  int status = 0;
  pid_t waited;
  // The wait is retried when a signal interrupts it, so the child still gets reaped.
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace base
