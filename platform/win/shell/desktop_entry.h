#pragma once
// Writing desktop entry files (".desktop"): the quoting of Exec lines and
// string values, and replacing a file in one step. Text is UTF-8.

#include <string>
#include <string_view>
#include <vector>

namespace LM::win::shell {

// One Exec argument, quoted when it holds a reserved character: inside the
// double quotes '"', '`', '$' and '\' are escaped, and every '%' is doubled
// so it cannot be taken for a field code.
std::string QuoteExecArgument(std::string_view argument);
// The arguments quoted and joined with spaces; a program whose path holds
// '%' is started through "env". Field codes (such as "%f")
// are passed in `trailing` unquoted, as the rules require.
std::string BuildExecLine(const std::vector<std::string>& arguments, std::string_view trailing = {});
// A value of the string and localestring types: backslash, line break, tab
// and carriage return escaped, a leading space written as "\s".
std::string EscapeEntryValue(std::string_view value);

// Writes the bytes to a new file beside `path`, flushes it to disk and
// renames it over `path`, so readers see the old or the new file, never a
// part. The file gets `mode` (less the umask). False (errno kept) when any
// step failed; the temporary file is then gone.
bool ReplaceFileContents(const std::string& path, std::string_view contents, unsigned mode = 0644);

}  // namespace LM::win::shell
