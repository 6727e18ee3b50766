/*
 * Implements the three profile calls by opening a CIniFile on the given path for each call, so
 * every read sees the file as it is at that moment. Requests for section or key lists are packed
 * into the caller's buffer by CopyList, while single values are copied and cut to fit.
 */
#include "platform/win/os/private_profile.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win/os/ini_file.h"
#include "platform/win/os/win_errors.h"

namespace LM::win {
namespace {

// Packs the names as "a\0b\0" and adds one final zero. Example: names "ab" and "c" pack to 5
// characters. With size 6 they all fit and 5 is returned. With size 4, "ab" is copied followed by
// two zeros, and 2 is returned.
DWORD CopyList(const std::vector<std::wstring>& names, wchar_t* buffer, DWORD size) {
  std::wstring packed;
  for (const std::wstring& name : names) {
    packed += name;
    packed += L'\0';
  }
  if (packed.size() + 1 <= size) {
    std::copy(packed.begin(), packed.end(), buffer);
    buffer[packed.size()] = L'\0';
    return static_cast<DWORD>(packed.size());
  }
  // A size of 1 leaves room only for the single zero that ends an empty list.
  if (size < 2) {
    buffer[0] = L'\0';
    return 0;
  }
  std::copy(packed.begin(), packed.begin() + (size - 2), buffer);
  buffer[size - 2] = L'\0';
  buffer[size - 1] = L'\0';
  return size - 2;
}

}  // namespace

DWORD GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                               const wchar_t* default_value, wchar_t* buffer, DWORD size,
                               const wchar_t* file) {
  if (!buffer || size == 0 || !file) return 0;
  const CIniFile ini(file);
  if (!section) return CopyList(ini.SectionNames(), buffer, size);
  if (!key) return CopyList(ini.KeyNames(section), buffer, size);
  const std::wstring value = ini.GetString(section, key, default_value ? default_value : L"");
  // Size is at least 1 here, after the check above, so a value that does not fit is cut to size -
  // 1 characters and the terminating zero always fits.
  const size_t copied = std::min<size_t>(value.size(), size - 1);
  std::copy(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(copied), buffer);
  buffer[copied] = L'\0';
  return static_cast<DWORD>(copied);
}

UINT GetPrivateProfileIntW(const wchar_t* section, const wchar_t* key, int default_value,
                           const wchar_t* file) {
  if (!section || !key || !file) return static_cast<UINT>(default_value);
  std::wstring text;
  int value = 0;
  // A missing key or a value without a number returns the default as given,
  // even a negative one.
  if (!CIniFile(file).GetString(section, key, &text) || !ParseProfileInt(text, &value)) {
    return static_cast<UINT>(default_value);
  }
  // A negative number read from the file is clamped to 0.
  return value < 0 ? 0u : static_cast<UINT>(value);
}

BOOL WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                                const wchar_t* value, const wchar_t* file) {
  if (!section || !file) return FALSE;
  CIniFile ini(file);
  DWORD rc;
  // A null key is checked first, so the whole section is deleted even when a value is also given.
  if (!key) {
    rc = ini.DeleteSection(section);
  } else if (!value) {
    rc = ini.DeleteKey(section, key);
  } else {
    rc = ini.WriteString(section, key, value);
  }
  return rc == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace LM::win
