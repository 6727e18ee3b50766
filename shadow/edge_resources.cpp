/*
 * Keeps a table of resources built into this library and finds one by type and name, ignoring
 * case. A module handle is the library's load base, as reported by dladdr. A lookup accepts that
 * base or any address inside the library.
 */
#include "shadow/edge_resources.h"

#include <dlfcn.h>

#include <cwctype>

#include "shadow/shadow_picture.h"

namespace LM::edge {
namespace {

struct Resource {
  const wchar_t* type;
  const wchar_t* name;
  const unsigned char* data;
  const std::size_t* size;
};

const Resource kResources[] = {
    {L"SHADOWPIC", L"PNG_SHADOW", kShadowPicturePng, &kShadowPicturePngSize},
};

// Uppercases both strings with towupper, one character at a time. They match only when both end
// together: "png_shadow" matches "PNG_SHADOW", but "PNG" does not. A null string never matches.
bool SameIgnoringCase(const wchar_t* a, const wchar_t* b) {
  if (!a || !b) return false;
  for (; *a && *b; ++a, ++b) {
    if (std::towupper(static_cast<wint_t>(*a)) != std::towupper(static_cast<wint_t>(*b))) {
      return false;
    }
  }
  return *a == *b;
}

HMODULE ModuleOf(const void* address) {
  Dl_info info{};
  if (!address || dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

}  // namespace

HMODULE EdgeModule() {
  // Worked out once, from the table's own address, which lies inside this library.
  static const HMODULE module = ModuleOf(reinterpret_cast<const void*>(&kResources));
  return module;
}

bool FindEdgeResource(HMODULE module, const wchar_t* type, const wchar_t* name,
                      const BYTE** data, size_t* size) {
  if (!data || !size || !module) return false;
  // The second test lets a caller pass any address within the library, not only its base.
  if (module != EdgeModule() && ModuleOf(module) != EdgeModule()) return false;
  for (const Resource& resource : kResources) {
    if (SameIgnoringCase(type, resource.type) && SameIgnoringCase(name, resource.name)) {
      *data = resource.data;
      *size = *resource.size;
      return true;
    }
  }
  return false;
}

}  // namespace LM::edge
