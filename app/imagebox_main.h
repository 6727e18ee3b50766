#pragma once
// The viewer library's only export: the launcher loads libFramework.so and
// calls it on its main thread, which becomes the viewer's UI thread. The call
// runs the whole viewer and returns when it exits.
//
// `instance` is the launcher's own loader handle (dlopen(nullptr)); `path` is
// the file to open as the shell gave it, never null (empty when none). The
// result is S_OK, or E_FAIL when the viewer could not start (the reason is
// in debug.log); the launcher turns it into its exit code.

#include "platform/win/win_types.h"

// Kept visible when the library hides everything else.
#define LUMO_IMAGEBOX_EXPORT __attribute__((visibility("default")))

extern "C" LUMO_IMAGEBOX_EXPORT HRESULT ImageboxMain(HINSTANCE instance, const wchar_t* path);

namespace LM {

using ImageboxMainFunction = HRESULT (*)(HINSTANCE instance, const wchar_t* path);
inline constexpr char kImageboxMainExport[] = "ImageboxMain";

}  // namespace LM
