/*
 * Matches the class name exactly; a null name never matches.
 */
#include "dui/event_function_callback.h"

#include <cwchar>

namespace LM {

bool EventFunctionCallback::IsClass(const wchar_t* className) const {
  return className && std::wcscmp(className, kName) == 0;
}

}  // namespace LM
