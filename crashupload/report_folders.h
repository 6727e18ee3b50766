#pragma once
// Where the crash trap leaves its reports: "<program folder>dump/" and
// "$XDG_DATA_HOME/LumoImagebox/dump/" (else ~/.local/share/...), each ending
// with "/".

#include <string>
#include <vector>

namespace internal {

std::vector<std::string> CrashReportFolders();

}  // namespace internal
