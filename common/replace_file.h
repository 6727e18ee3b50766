#pragma once
// Writing a user's file without ever leaving it half-written, nor a stray
// temporary file after a crash: the content goes to a file in the target's
// folder that replaces the target in one rename once it is complete and on
// disk (platform/win/os/file_replace.h).

#include <functional>
#include <string>

namespace LM {

// write(tempPath) fills the replacement by name and tells whether it
// succeeded; tempPath is never the target and may be a /proc link. An
// existing target keeps its permission bits, a new one gets 0666 less the
// umask. On any failure the target is untouched and nothing is left behind.
// Paths are UTF-8.
bool ReplaceFileWith(const std::string& target,
                     const std::function<bool(const std::string& tempPath)>& write);

}  // namespace LM
