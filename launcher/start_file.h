#pragma once
// The picture the launcher was started on. The desktop's entry passes it as
// the switch FastOpen; a person or another program usually passes the bare
// path (or a file:// address), which counts as well when the switch is
// absent. The viewer shows one picture and steps through its folder: of
// several bare paths the first is opened, and the launcher says so.

#include <cstddef>
#include <string>

namespace base {
class CommandLine;
}

namespace LM {

// The file's path as the file system's bytes, made absolute against the
// working folder (the viewer moves it to the program folder at start-up);
// empty when the command line names no file or names one at another host.
std::string StartFile(const base::CommandLine& command_line);

// How many bare paths follow the one opened, when no FastOpen switch is
// given: none are opened.
std::size_t StartFilesLeftOut(const base::CommandLine& command_line);

// The local path a file:// address stands for ("file:///a%20b" -> "/a b",
// a "localhost" host too); empty for another host, a malformed escape or a
// decoded NUL.
std::string PathOfFileUri(const std::string& uri);

}  // namespace LM
