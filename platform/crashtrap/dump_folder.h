#pragma once
// Where crash files go: chosen once at start-up, because a signal handler can
// neither create folders nor look at the environment safely.

#include <string>

namespace LM::crashtrap {

// "<programFolder>dump/" when it exists or can be made and a file can be
// created in it; else "<data home>/LumoImagebox/dump/" (made with mode 0700),
// the data home being dataHome when absolute, else home + "/.local/share";
// else empty: no crash files. programFolder ends with "/".
std::string ChooseDumpFolder(const std::string& programFolder, const std::string& dataHome,
                             const std::string& home);

// The folder of the running executable, ending with "/"; empty when unknown.
std::string ExecutableFolder();

}  // namespace LM::crashtrap
