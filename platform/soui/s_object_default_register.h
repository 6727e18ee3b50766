#pragma once
// The toolkit's built-in classes: windows "window", "text", "button",
// "imgbtn", "check", "img", "realwnd"; skins "imglist", "imgframe",
// "colorrect".

#include "platform/soui/system_object_register.h"

namespace SOUI {

class SObjectDefaultRegister : public ISystemObjectRegister {
 public:
  void RegisterWindows(SObjectFactoryMgr* mgr) override;
  void RegisterSkins(SObjectFactoryMgr* mgr) override;
};

}  // namespace SOUI
