#pragma once
// Named skins. A pool is reference counted: the skin-pool manager and the
// pool's creator each hold a reference.

#include <map>
#include <string>

#include <pugixml.hpp>

#include "platform/soui/obj_ref.h"
#include "platform/soui/s_skin_obj_base.h"

namespace SOUI {

class SSkinPool : public TObjRefImpl<IObjRef> {
 public:
  SSkinPool() = default;

  // Creates a skin for every child element of `skinElement` (tag = skin
  // class, "name" = skin name) that names a registered skin class and a name
  // the pool does not hold yet. Returns how many were added.
  int LoadSkins(pugi::xml_node skinElement);
  // The skin of that name, or null. Skins draw at any scale (Qt scales the
  // pictures to the screen), so one skin serves every scale.
  SSkinObjBase* GetSkin(const std::wstring& name, int scale) const;
  // Takes a reference; false when the skin has no name or the name is taken.
  bool AddSkin(SSkinObjBase* skin);
  bool RemoveSkin(const std::wstring& name);
  void RemoveAll();
  size_t GetCount() const { return skins_.size(); }

 protected:
  ~SSkinPool() override = default;

 private:
  std::map<std::wstring, SAutoRefPtr<SSkinObjBase>> skins_;
};

}  // namespace SOUI
