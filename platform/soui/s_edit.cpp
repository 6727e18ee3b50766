/*
 * Takes the cueText attribute itself and resolves it as a string value into the placeholder; every
 * other attribute goes to the rich edit.
 */
#include "platform/soui/s_edit.h"

#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

HRESULT SEdit::SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading) {
  if (EqualsNoCase(name, L"cueText")) {
    SetPlaceholder(SApplication::StringFromValue(value));
    return AfterAttribute(name, value, loading, S_FALSE);
  }
  return SRichEdit::SetAttribute(name, value, loading);
}

}  // namespace SOUI
