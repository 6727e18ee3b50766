#pragma once
// A one-line editor with a cue text ("cueText") shown while it is empty.

#include "platform/soui/s_rich_edit.h"

namespace SOUI {

class SEdit : public SRichEdit {
  SOUI_CLASS_NAME(SEdit, SRichEdit, L"edit")
 public:
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
};

}  // namespace SOUI
