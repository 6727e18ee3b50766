#pragma once
// The library's own resources, found by type and name as on the original
// platform: names compare ignoring case.

#include <cstddef>

#include "platform/win/win_types.h"

namespace LM::edge {

// This library's module handle: its load address.
HMODULE EdgeModule();

// Finds a resource of the module; only this library's own module (its handle
// or any address inside it) holds any. The bytes stay valid for the life of
// the process.
bool FindEdgeResource(HMODULE module, const wchar_t* type, const wchar_t* name,
                      const BYTE** data, size_t* size);

}  // namespace LM::edge
