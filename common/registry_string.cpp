/*
 * Creates the key under root with write access when needed, then stores the text; any status other
 * than success gives false.
 */
#include "common/registry_string.h"

namespace LM {

bool RegWriteString(win::RegRoot root, const std::wstring& subKey, const wchar_t* valueName,
                    const std::wstring& text) {
  if (subKey.empty() || valueName == nullptr) return false;
  win::CRegKey key;
  if (key.Create(root, subKey, win::RegAccess::kWrite) != win::ERROR_SUCCESS) return false;
  return key.SetStringValue(valueName, text) == win::ERROR_SUCCESS;
}

}  // namespace LM
