#pragma once
// The fatal-signal handlers behind LumotrapInit and LumotrapEnd.

#include <string>

namespace LM::crashtrap {

// Installs the handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, run
// on an alternate stack of the calling thread so that a stack overflow there
// is still reported (other threads run the handler on their own stack).
// Crash files go to dumpFolder (ending with "/"; empty: no files). A second
// call only takes the new version and folder. False when a handler could not
// be installed; then none is.
bool Install(const std::string& version, const std::string& dumpFolder);

// Puts back the handlers found by Install; false when none are installed.
bool Uninstall();

// The version as it appears in file names: letters, digits, ".", "-" and
// "_" kept, anything else "_", at most 64 bytes; "unknown" when empty.
std::string SafeVersion(const std::string& version);

}  // namespace LM::crashtrap
