#pragma once
// The spin buttons' default look, drawn by code so no picture has to ship:
// a grey button face with a dark triangle pointing up or down. States:
// normal, hover, pushed, disabled.

#include "platform/soui/s_skin_obj_base.h"

namespace SOUI {

class SSkinSpinArrow : public SSkinObjBase {
  SOUI_CLASS_NAME(SSkinSpinArrow, SSkinObjBase, L"spinarrow")
 public:
  static constexpr const wchar_t* kUpName = L"_builtin.spin.up";
  static constexpr const wchar_t* kDownName = L"_builtin.spin.down";
  // Puts the two arrows in the application's built-in pool once.
  static void EnsureBuiltins();

  void SetUp(bool up) { up_ = up; }
  QSize GetSkinSize() const override { return {16, 10}; }
  int GetStates() const override { return 4; }

 protected:
  void _Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE alpha) override;

 private:
  bool up_ = true;
};

}  // namespace SOUI
