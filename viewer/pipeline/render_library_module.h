#pragma once
// One loaded render library and the factory it made.

#include <string>

#include "common/library_module.h"

namespace LM {

class ILumoblit;

class CRenderLibraryModule {
 public:
  CRenderLibraryModule() = default;
  // Unloads when still loaded.
  ~CRenderLibraryModule();
  CRenderLibraryModule(const CRenderLibraryModule&) = delete;
  CRenderLibraryModule& operator=(const CRenderLibraryModule&) = delete;

  bool LoadModule(const std::wstring& path);
  // Asks the library's CreateLumoblit export for a factory; false without a
  // module, an export or a factory.
  bool CreateFactory();
  // Gives the factory back through DestoryLumoblit, then unloads. False when
  // the loader refused to unload; the module then stays held.
  bool Unload();

  bool IsLoaded() const { return module_.IsLoaded(); }
  ILumoblit* Factory() const { return factory_; }

 private:
  CLibraryModule module_;
  ILumoblit* factory_ = nullptr;
};

}  // namespace LM
