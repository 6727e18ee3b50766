#pragma once
// Object factories by tag and kind. The first registration of a tag wins
// unless the caller asks to replace; tags compare case-exactly.

#include <map>
#include <memory>
#include <string>

#include "platform/soui/object_factory.h"

namespace SOUI {

class SObjectFactoryMgr {
 public:
  SObjectFactoryMgr() = default;
  virtual ~SObjectFactoryMgr() = default;
  SObjectFactoryMgr(const SObjectFactoryMgr&) = delete;
  SObjectFactoryMgr& operator=(const SObjectFactoryMgr&) = delete;

  // False when the tag is taken and `replace` is false (nothing changes).
  bool RegisterFactory(const IObjectFactory& factory, bool replace = false);
  bool UnregisterFactory(const SObjectInfo& info);
  bool HasFactory(const SObjectInfo& info) const;

  // A new object owned by the caller, or null for an unknown tag.
  SObject* CreateObject(const SObjectInfo& info) const;
  // The base class name registered for the tag; empty when unknown.
  std::wstring BaseClassName(const SObjectInfo& info) const;
  // Whether the tag is `className` or derives from it through the base names
  // of the registered factories (a chain that loops ends the walk).
  bool IsClassOf(const SObjectInfo& info, const std::wstring& className) const;

  template <class T>
  bool TplRegisterFactory(bool replace = false) {
    return RegisterFactory(TplSObjectFactory<T>(), replace);
  }

 private:
  std::map<SObjectInfo, std::unique_ptr<IObjectFactory>> factories_;
};

}  // namespace SOUI
