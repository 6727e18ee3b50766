#pragma once
// Registers the toolkit's own window and skin classes with an application.

namespace SOUI {

class SObjectFactoryMgr;

class ISystemObjectRegister {
 public:
  virtual ~ISystemObjectRegister() = default;
  virtual void RegisterWindows(SObjectFactoryMgr* mgr) = 0;
  virtual void RegisterSkins(SObjectFactoryMgr* mgr) = 0;
};

}  // namespace SOUI
