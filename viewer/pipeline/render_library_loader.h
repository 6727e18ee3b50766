#pragma once
// The process-wide holder of the loaded render library and its factory, with
// a use count. The library is loaded by absolute path only, from the
// program folder, and is never unloaded while a loader thread is decoding
// with its factory.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "viewer/pipeline/render_factory_source.h"

namespace LM {

class CRenderLibraryModule;

// The render library's file in the program folder.
inline constexpr const wchar_t* kRenderLibraryFileName = L"libLumoblit.so";

class CRenderLibraryLoader : public IRenderFactorySource {
 public:
  // How long an unload waits for decodes in progress to give the factory
  // back; past it the library stays mapped rather than vanish under them.
  // Short: the viewer unloads on its way out, and a closing window never
  // waits long for a decode.
  static constexpr std::uint32_t kUnloadWaitMs = 1000;

  CRenderLibraryLoader();
  ~CRenderLibraryLoader();
  CRenderLibraryLoader(const CRenderLibraryLoader&) = delete;
  CRenderLibraryLoader& operator=(const CRenderLibraryLoader&) = delete;

  static CRenderLibraryLoader& Instance();
  // The result of one Load from the program folder, made on the first call.
  static bool* EnsureLoaded();

  // Loads folder + name (libLumoblit.so when the name is empty). The same
  // path again only counts one more use. Another path replaces the library
  // held. False when the path is not absolute or missing, the library will
  // not load, or it makes no factory (it then stays loaded).
  bool Load(const std::wstring& folder, const std::wstring& fileName);
  // Drops one use; the last one gives the factory back and unloads.
  void Release();

  ILumoblit* AcquireFactory() override;
  void ReleaseFactory() override;

  int UseCount() const;
  std::wstring LoadedPath() const;
  bool IsLoaded() const;

 private:
  // Waits for the factory holders to finish, then unloads the current
  // library; left mapped when they do not finish in time.
  void UnloadLocked(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::unique_ptr<CRenderLibraryModule> module_;
  int useCount_ = 0;
  int holders_ = 0;
  bool unloading_ = false;
  std::wstring loadedPath_;
};

}  // namespace LM
