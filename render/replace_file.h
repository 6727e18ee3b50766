#pragma once
// Writing a user's file without ever leaving it half-written: the content
// goes to a temporary file beside the target, which replaces the target in
// one rename once it is complete and on disk.

#include <functional>
#include <string>

namespace LM {

// write(tempPath) fills the temporary file and tells whether it succeeded.
// An existing target keeps its permission bits. On any failure the temporary
// file is removed and the target is untouched. Paths are UTF-8.
bool ReplaceFileWith(const std::string& target,
                     const std::function<bool(const std::string& tempPath)>& write);

}  // namespace LM
