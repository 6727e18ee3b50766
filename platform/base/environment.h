#pragma once
// The process environment. Names must be non-empty and hold neither "=" nor
// NUL; values no NUL. Wide values are stored as UTF-8. Changes are
// serialised among these functions; code that calls setenv directly
// elsewhere is not covered.

#include <string>
#include <string_view>

namespace base {

// True when the variable exists, even with an empty value.
bool GetEnvVar(std::string_view name, std::string* value);
bool GetEnvVar(std::string_view name, std::wstring* value);
bool HasEnvVar(std::string_view name);
bool SetEnvVar(std::string_view name, std::string_view value);
bool SetEnvVar(std::string_view name, std::wstring_view value);
bool UnsetEnvVar(std::string_view name);

}  // namespace base
