/*
 * Maps each trash failure reason to a short wide-string name.
 */
#include "platform/win/shell/trash.h"

namespace LM::win::shell {

const wchar_t* TrashFailureName(TrashFailure reason) {
  switch (reason) {
    case TrashFailure::kNone: return L"moved";
    case TrashFailure::kEmptyPath: return L"empty path";
    case TrashFailure::kNotFound: return L"not found";
    case TrashFailure::kNotSupported: return L"no trash on this file system";
    case TrashFailure::kPermissionDenied: return L"permission denied";
    // kOther, like any value outside the enum, falls out of the switch to the generic name below.
    case TrashFailure::kOther: break;
  }
  return L"failed";
}

}  // namespace LM::win::shell
