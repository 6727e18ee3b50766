/*
 * Keeps skins by name in a map of counted pointers. LoadSkins builds a skin from each XML child
 * through the application's skin factory and passes it to AddSkin, which refuses names that are
 * empty or already taken.
 */
#include "platform/soui/s_skin_pool.h"

#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

int SSkinPool::LoadSkins(pugi::xml_node skinElement) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app || !skinElement) return 0;
  int added = 0;
  for (pugi::xml_node child = skinElement.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    std::wstring name = Utf8ToWide(child.attribute("name").value());
    // Unnamed elements and names already held are skipped before any skin is created, so the first
    // skin with a name wins.
    if (name.empty() || skins_.count(name)) continue;
    SSkinObjBase* skin = app->CreateSkinByName(Utf8ToWide(child.name()));
    if (!skin) continue;
    skin->InitFromXml(child);
    if (AddSkin(skin)) ++added;
    // Drops the reference held since creation; the pool's SAutoRefPtr keeps each added skin alive.
    skin->Release();
  }
  return added;
}

// The pointer is lent as it is, with no reference added for the caller.
SSkinObjBase* SSkinPool::GetSkin(const std::wstring& name, int /*scale*/) const {
  auto found = skins_.find(name);
  if (found == skins_.end()) return nullptr;
  return found->second.get();
}

bool SSkinPool::AddSkin(SSkinObjBase* skin) {
  if (!skin || skin->GetName().empty() || skins_.count(skin->GetName())) return false;
  skins_.emplace(skin->GetName(), SAutoRefPtr<SSkinObjBase>(skin));
  return true;
}

bool SSkinPool::RemoveSkin(const std::wstring& name) { return skins_.erase(name) > 0; }

void SSkinPool::RemoveAll() { skins_.clear(); }

}  // namespace SOUI
