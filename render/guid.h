#pragma once
// A 16-byte interface id in the usual GUID layout, as the viewer passes it to
// the render library's factory export.

#include <cstring>

#include "platform/win/win_types.h"

namespace LM {

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16, "an interface id is 16 bytes");

// All 16 bytes count.
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

}  // namespace LM
