#pragma once
// Whether this process may make a user namespace, as a namespace sandbox
// needs. Tried for real in a short-lived child, since a kernel switch, a
// container's seccomp filter or a namespace limit can each forbid it.

namespace base {

bool CanCreateUserNamespace();

}  // namespace base
