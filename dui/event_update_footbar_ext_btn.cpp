/*
 * Answers to its own class name and, through its base, to EventFunctionCallback's.
 */
#include "dui/event_update_footbar_ext_btn.h"

#include <cwchar>

namespace LM {

bool EventUpdateFootbarExtBtn::IsClass(const wchar_t* className) const {
  return (className && std::wcscmp(className, kName) == 0) ||
         EventFunctionCallback::IsClass(className);
}

}  // namespace LM
