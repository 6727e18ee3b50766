/*
 * Adds a separately packaged set of skins to the toolkit. A skin pool of its own is pushed onto
 * the application's pool manager, then filled from a skin list read through a zip or folder
 * provider that is made on first use. The first list fills the empty pool, and any later list only
 * refreshes skins the pool already holds.
 */
#include "app/extended_skin_pool.h"

#include <algorithm>
#include <utility>

#include <pugixml.hpp>

#include "platform/soui/s_application.h"
#include "platform/soui/s_res_provider_files.h"
#include "platform/soui/s_res_provider_zip.h"
#include "platform/soui/s_skin_pool_mgr.h"
#include "platform/soui/toolkit_text.h"

namespace LM {
namespace {

// For example, "skins\\ext.zip" becomes "skins/ext.zip".
std::wstring WithSlashes(std::wstring path) {
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

}  // namespace

ExtendedSkinPool::ExtendedSkinPool(SOUI::SApplication* app, SOUI::SSkinPoolMgr* pools,
                                   std::string password)
    : app_(app), password_(std::move(password)), pool_(new SOUI::SSkinPool, false) {
  if (pools) pools->PushSkinPool(pool_.get());
}

ExtendedSkinPool::~ExtendedSkinPool() {
  // The password does not outlive its use in freed memory.
  std::fill(password_.begin(), password_.end(), '\0');
}

// The provider is made and added once, then reinitialised on each call. True means only that the
// package opened, not that a list was found, and a false return is what lets the caller fall back
// to another package.
bool ExtendedSkinPool::Load(const std::wstring& packagePath, const std::wstring& id) {
  if (!app_) return false;
  if (!zip_) {
    zip_.Reset(new SOUI::SResProviderZip, false);
    app_->AddResProvider(zip_.get(), nullptr);
  }
  auto* zip = static_cast<SOUI::SResProviderZip*>(zip_.get());
  if (!zip->InitFromFile(WithSlashes(packagePath), password_)) return false;
  LoadSkinList(id);
  return true;
}

bool ExtendedSkinPool::LoadFromFolder(const std::wstring& folder, const std::wstring& id) {
  if (!app_) return false;
  if (!folder_) {
    folder_.Reset(new SOUI::SResProviderFiles, false);
    app_->AddResProvider(folder_.get(), nullptr);
  }
  auto* files = static_cast<SOUI::SResProviderFiles*>(folder_.get());
  if (!files->Init(WithSlashes(folder))) return false;
  LoadSkinList(id);
  return true;
}

// An id with exactly one colon names the type and the resource, so "xml:skins" reads "skins" of
// type "xml". An id with no colon, or with two as in "a:b:c", keeps the whole id under the default
// type.
void ExtendedSkinPool::LoadSkinList(const std::wstring& id) {
  std::wstring type = kSkinListType;
  std::wstring name = id;
  const size_t colon = id.find(L':');
  if (colon != std::wstring::npos && id.find(L':', colon + 1) == std::wstring::npos) {
    type = id.substr(0, colon);
    name = id.substr(colon + 1);
  }
  pugi::xml_document doc;
  if (!app_->LoadXmlDocment(doc, name, type)) return;
  const pugi::xml_node skins = doc.child("skin");
  if (pool_->GetCount() == 0) {
    pool_->LoadSkins(skins);
    return;
  }
  // A later list refreshes the skins the first one made; the name is left
  // out so a skin stays filed under the name the pool knows it by.
  for (pugi::xml_node element = skins.first_child(); element; element = element.next_sibling()) {
    // Skins that the first list did not make are skipped, not added.
    if (element.type() != pugi::node_element || !*element.name()) continue;
    const std::wstring skinName = SOUI::Utf8ToWide(element.attribute("name").value());
    if (skinName.empty()) continue;
    SOUI::SSkinObjBase* skin = pool_->GetSkin(skinName, 100);
    if (!skin) continue;
    // The copy lets the name be removed without touching the loaded list.
    pugi::xml_document copy;
    pugi::xml_node attributes = copy.append_copy(element);
    attributes.remove_attribute("name");
    skin->InitFromXml(attributes);
  }
}

}  // namespace LM
