/*
 * Decides whether the engine's renderers are sandboxed and, where the platform rules it out, sets
 * QTWEBENGINE_DISABLE_SANDBOX for this process; ForgetPageSandboxSwitch later clears only a
 * variable this code set.
 */
#include "dui/web_engine/page_sandbox.h"

#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>

#include "platform/base/logging.h"
#include "platform/base/user_namespaces.h"

namespace SOUI {
namespace {

constexpr char kDisableSandbox[] = "QTWEBENGINE_DISABLE_SANDBOX";

PageSandbox Decide() {
  // A switch the user already gave wins over the other checks; any non-empty value of the variable
  // counts.
  if (!qEnvironmentVariableIsEmpty(kDisableSandbox) ||
      qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox"))
    return PageSandbox::kOffByEnvironment;
  if (::geteuid() == 0) return PageSandbox::kOffRunningAsRoot;
  if (!base::CanCreateUserNamespace()) return PageSandbox::kOffNoUserNamespaces;
  return PageSandbox::kOn;
}

}  // namespace

PageSandbox ApplyPageSandboxPolicy() {
  const PageSandbox state = Decide();
  switch (state) {
    case PageSandbox::kOn:
      LOG(INFO) << "web engine: pages run in the engine's sandbox";
      break;
    case PageSandbox::kOffByEnvironment:
      LOG(WARNING) << "web engine: the sandbox is turned off by the environment; pages run "
                      "without it";
      break;
    case PageSandbox::kOffRunningAsRoot:
      LOG(WARNING) << "web engine: running as root, where the engine's sandbox cannot start; "
                      "pages run without it";
      // Only the two cases decided here set the variable, so ForgetPageSandboxSwitch unsets it
      // only for them and leaves a user's own setting in place.
      qputenv(kDisableSandbox, "1");
      break;
    case PageSandbox::kOffNoUserNamespaces:
      LOG(WARNING) << "web engine: this system forbids user namespaces, which the engine's "
                      "sandbox needs; pages run without it";
      qputenv(kDisableSandbox, "1");
      break;
  }
  return state;
}

void ForgetPageSandboxSwitch(PageSandbox state) {
  if (state == PageSandbox::kOffRunningAsRoot || state == PageSandbox::kOffNoUserNamespaces)
    qunsetenv(kDisableSandbox);
}

}  // namespace SOUI
