#pragma once
// Whether pages run in the engine's sandbox. The engine's renderers are
// sandboxed whenever the platform allows it; where it cannot start (the
// engine refuses it to root, and it needs user namespaces) the engine is
// told to run without it and the log says why. Decided once, before the
// engine starts.

namespace SOUI {

enum class PageSandbox {
  kOn,
  kOffByEnvironment,     // QTWEBENGINE_DISABLE_SANDBOX or --no-sandbox given
  kOffRunningAsRoot,     // the engine does not sandbox root
  kOffNoUserNamespaces,  // the kernel or container forbids them
};

PageSandbox ApplyPageSandboxPolicy();
// Once the engine has read it: the switch set for this process is not
// handed to the programs it starts.
void ForgetPageSandboxSwitch(PageSandbox state);

}  // namespace SOUI
