#pragma once
// Skins from a package beside the program, found by name like the UI
// package's own: the pool is pushed onto the application's skin-pool stack
// when this object is made, and the package's files join the application's
// resources. Destroying the object drops its own references only; skins
// already handed to windows stay valid.

#include <string>

#include "platform/soui/obj_ref.h"
#include "platform/soui/res_provider.h"
#include "platform/soui/s_skin_pool.h"

namespace SOUI {
class SApplication;
class SSkinPoolMgr;
}  // namespace SOUI

namespace LM {

class ExtendedSkinPool {
 public:
  // The skin list's default resource type.
  static constexpr const wchar_t* kSkinListType = L"SkinXml";

  // `password` opens the package; it is kept in memory only.
  ExtendedSkinPool(SOUI::SApplication* app, SOUI::SSkinPoolMgr* pools, std::string password);
  ~ExtendedSkinPool();
  ExtendedSkinPool(const ExtendedSkinPool&) = delete;
  ExtendedSkinPool& operator=(const ExtendedSkinPool&) = delete;

  // Opens the password-protected zip package and loads its skin list `id`
  // ("TYPE:NAME", or a bare name of type "SkinXml"). The first list creates
  // the skins; a later one re-reads the attributes of skins that exist and
  // adds none. True when the package opened, whether or not the list loaded.
  bool Load(const std::wstring& packagePath, const std::wstring& id);
  // The same over an unpacked folder.
  bool LoadFromFolder(const std::wstring& folder, const std::wstring& id);

  SOUI::SSkinPool* GetSkinPool() const { return pool_.get(); }

 private:
  void LoadSkinList(const std::wstring& id);

  SOUI::SApplication* app_;
  std::string password_;
  SOUI::SAutoRefPtr<SOUI::SSkinPool> pool_;
  SOUI::SAutoRefPtr<SOUI::IResProvider> zip_;
  SOUI::SAutoRefPtr<SOUI::IResProvider> folder_;
};

}  // namespace LM
