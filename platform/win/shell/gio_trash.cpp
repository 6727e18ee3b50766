/*
 * Moves a path to the desktop trash with g_file_trash and turns any GIO error into a TrashFailure
 * plus its message in wide text. SystemTrash hands out one function-local GioTrash shared by the
 * process.
 */
#include "platform/win/shell/gio_trash.h"

#include <gio/gio.h>

#include "platform/win/os/wide_text.h"

namespace LM::win::shell {
namespace {

TrashFailure ReasonOf(const GError* error) {
  // Errors from other domains, a null error and any G_IO code not listed here all map to kOther.
  if (!error || error->domain != G_IO_ERROR) return TrashFailure::kOther;
  switch (error->code) {
    case G_IO_ERROR_NOT_FOUND: return TrashFailure::kNotFound;
    case G_IO_ERROR_NOT_SUPPORTED: return TrashFailure::kNotSupported;
    case G_IO_ERROR_PERMISSION_DENIED: return TrashFailure::kPermissionDenied;
    default: return TrashFailure::kOther;
  }
}

}  // namespace

TrashResult GioTrash::MoveToTrash(const std::string& nativePath) {
  if (nativePath.empty()) return {TrashFailure::kEmptyPath, {}};
  GFile* file = g_file_new_for_path(nativePath.c_str());
  GError* error = nullptr;
  TrashResult result;
  if (!g_file_trash(file, nullptr, &error)) {
    result.reason = ReasonOf(error);
    if (error && error->message) result.message = WideFromUtf8(error->message);
  }
  // The error is freed on every path, after its message was copied into the result.
  if (error) g_error_free(error);
  g_object_unref(file);
  return result;
}

ITrash& SystemTrash() {
  // Constructed on the first call only; C++ makes that first initialisation thread-safe.
  static GioTrash trash;
  return trash;
}

}  // namespace LM::win::shell
