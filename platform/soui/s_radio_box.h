#pragma once
// A radio button: drawn as a check box, but a click only checks it, and
// checking it unchecks the other radio buttons of its group: the sibling
// radios under the same parent with the same "group" value (empty by
// default).

#include "platform/soui/s_check_box.h"

namespace SOUI {

class SRadioBox : public SCheckBox {
  SOUI_CLASS_NAME(SRadioBox, SCheckBox, L"radio")
 public:
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  const std::wstring& GetGroup() const { return group_; }
  // The checked radio of this group among the siblings, this one included.
  SRadioBox* GetSelectedSiblingInGroup() const;

 protected:
  void OnClick() override;
  void OnStateChanged(DWORD oldState, DWORD newState) override;

 private:
  std::wstring group_;
};

}  // namespace SOUI
