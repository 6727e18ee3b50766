#pragma once
// Writing one text value into the registry store (the wallpaper settings
// among others).

#include <string>

#include "platform/win/os/reg_key.h"

namespace LM {

// Creates the key below root when needed and sets the value (REG_SZ) to the
// text. False for an empty sub key or a null value name, and when the store
// refuses the write.
bool RegWriteString(win::RegRoot root, const std::wstring& subKey, const wchar_t* valueName,
                    const std::wstring& text);

}  // namespace LM
