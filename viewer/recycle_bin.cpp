/*
 * Moves each given path to the desktop trash through GIO and tells whether every one went.
 */
#include "viewer/recycle_bin.h"

#include <gio/gio.h>

#include "common/native_path.h"

namespace LM {

bool MoveToRecycleBin(const std::vector<std::wstring>& paths) {
  // An empty list counts as a failure.
  if (paths.empty()) return false;
  bool all = true;
  for (const std::wstring& path : paths) {
    // GIO takes an empty path as the current folder.
    if (path.empty()) {
      all = false;
      continue;
    }
    GFile* file = g_file_new_for_path(ToNativePath(path).c_str());
    GError* error = nullptr;
    // A failed path does not stop the loop; its error and each file handle are released.
    if (!g_file_trash(file, nullptr, &error)) {
      all = false;
      if (error) g_error_free(error);
    }
    g_object_unref(file);
  }
  return all;
}

}  // namespace LM
