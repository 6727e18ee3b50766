/*
 * Wraps a CLibraryModule: it gets the factory from the CreateLumoblit export and hands it to
 * DestoryLumoblit before freeing the module.
 */
#include "viewer/pipeline/render_library_module.h"

#include "render/lumoblit.h"

namespace LM {

CRenderLibraryModule::~CRenderLibraryModule() { Unload(); }

bool CRenderLibraryModule::LoadModule(const std::wstring& path) { return module_.Load(path); }

bool CRenderLibraryModule::CreateFactory() {
  if (!module_.IsLoaded()) return false;
  auto create = reinterpret_cast<CreateLumoblitFn>(module_.GetProc("CreateLumoblit"));
  if (!create) return false;
  ILumoblit* factory = nullptr;
  // A negative result and a null factory both count as failure; factory_ then stays null.
  if (create(&IID_ILumoblit, &factory) < 0 || !factory) return false;
  factory_ = factory;
  return true;
}

bool CRenderLibraryModule::Unload() {
  // A module that is not loaded returns false at once, and its factory_ is left untouched.
  if (!module_.IsLoaded()) return false;
  if (factory_) {
    if (auto destroy = reinterpret_cast<DestoryLumoblitFn>(module_.GetProc("DestoryLumoblit"))) {
      destroy(factory_);
    }
    // Gone either way: a failed unload below must not leave it reachable.
    factory_ = nullptr;
  }
  return module_.Free();
}

}  // namespace LM
