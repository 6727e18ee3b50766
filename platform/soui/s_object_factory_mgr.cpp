/*
 * Keeps one cloned factory per SObjectInfo and answers creation and ancestry questions from it;
 * IsClassOf follows registered base names tag by tag.
 */
#include "platform/soui/s_object_factory_mgr.h"

#include <set>

namespace SOUI {

bool SObjectFactoryMgr::RegisterFactory(const IObjectFactory& factory, bool replace) {
  SObjectInfo info = factory.GetObjectInfo();
  // An unnamed factory is refused before the map is touched.
  if (info.name.empty()) return false;
  auto found = factories_.find(info);
  if (found != factories_.end() && !replace) return false;
  // A clone is stored, so the caller's factory may be a temporary, as in TplRegisterFactory.
  factories_[info] = factory.Clone();
  return true;
}

bool SObjectFactoryMgr::UnregisterFactory(const SObjectInfo& info) {
  return factories_.erase(info) > 0;
}

bool SObjectFactoryMgr::HasFactory(const SObjectInfo& info) const {
  return factories_.count(info) > 0;
}

SObject* SObjectFactoryMgr::CreateObject(const SObjectInfo& info) const {
  auto found = factories_.find(info);
  return found == factories_.end() ? nullptr : found->second->NewObject();
}

std::wstring SObjectFactoryMgr::BaseClassName(const SObjectInfo& info) const {
  auto found = factories_.find(info);
  return found == factories_.end() ? std::wstring() : found->second->BaseClassName();
}

bool SObjectFactoryMgr::IsClassOf(const SObjectInfo& info, const std::wstring& className) const {
  std::set<std::wstring> seen;
  std::wstring tag = info.name;
  // The seen set stops a looping chain: with a based on b and b based on a, the walk visits a,
  // then b, then returns false.
  while (!tag.empty() && seen.insert(tag).second) {
    if (tag == className) return true;
    tag = BaseClassName({tag, info.type});
  }
  return false;
}

}  // namespace SOUI
