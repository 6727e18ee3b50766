/*
 * Keeps one process-wide render library and counts two things under mutex_: uses, through Load and
 * Release, and factory holders, through AcquireFactory and ReleaseFactory. While an unload is in
 * progress, unloading_ makes new acquires return null. The unload then waits on released_ for the
 * holder count to reach zero. If the holders do not finish in time, or the library refuses to
 * unload, the module is kept mapped.
 */
#include "viewer/pipeline/render_library_loader.h"

#include <chrono>

#include "common/directory_ops.h"
#include "common/path_text.h"
#include "common/system_settings.h"
#include "viewer/pipeline/render_library_module.h"

namespace LM {

CRenderLibraryLoader::CRenderLibraryLoader() = default;

CRenderLibraryLoader::~CRenderLibraryLoader() { Release(); }

CRenderLibraryLoader& CRenderLibraryLoader::Instance() {
  static CRenderLibraryLoader loader;
  return loader;
}

bool* CRenderLibraryLoader::EnsureLoaded() {
  // A function-local static, so Load runs once, with thread-safe initialisation, and every later
  // call returns the same flag without counting another use.
  static bool loaded = Instance().Load(GetExeFolder(), L"");
  return &loaded;
}

bool CRenderLibraryLoader::Load(const std::wstring& folder, const std::wstring& fileName) {
  const std::wstring path =
      CombinePath(folder, fileName.empty() ? std::wstring(kRenderLibraryFileName) : fileName);
  // A bare or relative name would let the loader's search path or the
  // current folder choose which code runs.
  if (!IsAbsolutePath(path) || !PathExists(path)) return false;

  std::unique_lock lock(mutex_);
  if (module_ && path == loadedPath_) {
    ++useCount_;
    return true;
  }
  auto loaded = std::make_unique<CRenderLibraryModule>();
  // The new library is loaded before the old one is dropped, so a failed load leaves the held
  // library and its count untouched.
  if (!loaded->LoadModule(path)) return false;
  const bool hasFactory = loaded->CreateFactory();
  // The module is kept even when CreateFactory failed, which is why this path can return false
  // with a library loaded.
  if (module_) UnloadLocked(lock);
  module_ = std::move(loaded);
  loadedPath_ = path;
  useCount_ = 1;
  return hasFactory;
}

void CRenderLibraryLoader::Release() {
  std::unique_lock lock(mutex_);
  // Example: two Loads of one path give a count of 2; the first Release leaves 1 and returns, and
  // the second reaches 0 and unloads.
  if (useCount_ > 0) --useCount_;
  if (useCount_ > 0) return;
  if (module_) UnloadLocked(lock);
  loadedPath_.clear();
  useCount_ = 0;
}

void CRenderLibraryLoader::UnloadLocked(std::unique_lock<std::mutex>& lock) {
  unloading_ = true;
  // wait_for releases the mutex while it waits, so ReleaseFactory can lock it, lower holders_ and
  // wake this wait.
  const bool idle = released_.wait_for(lock, std::chrono::milliseconds(kUnloadWaitMs),
                                       [this] { return holders_ == 0; });
  unloading_ = false;
  if (!idle || !module_->Unload()) {
    // Still in use, or the loader refused: the code stays mapped for the
    // rest of the process rather than vanish under its callers.
    (void)module_.release();
    return;
  }
  module_.reset();
}

ILumoblit* CRenderLibraryLoader::AcquireFactory() {
  std::lock_guard lock(mutex_);
  if (unloading_ || !module_ || !module_->Factory()) return nullptr;
  ++holders_;
  return module_->Factory();
}

void CRenderLibraryLoader::ReleaseFactory() {
  {
    std::lock_guard lock(mutex_);
    if (holders_ > 0) --holders_;
  }
  // The notification is sent after the lock is dropped, so a woken UnloadLocked can take the mutex
  // at once.
  released_.notify_all();
}

int CRenderLibraryLoader::UseCount() const {
  std::lock_guard lock(mutex_);
  return useCount_;
}

std::wstring CRenderLibraryLoader::LoadedPath() const {
  std::lock_guard lock(mutex_);
  return loadedPath_;
}

bool CRenderLibraryLoader::IsLoaded() const {
  std::lock_guard lock(mutex_);
  return module_ != nullptr;
}

}  // namespace LM
