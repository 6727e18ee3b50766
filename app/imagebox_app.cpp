#include "app/imagebox_app.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <thread>

#include "formats/image_formats.h"
#include "platform/base/at_exit.h"
#include "platform/base/logging.h"
#include "shadow/wnd_shadow.h"

namespace LM {
namespace {

// 0: no object; 1: under construction; else the object.
constexpr std::uintptr_t kUnderConstruction = 1;
std::atomic<std::uintptr_t> g_instance{0};

}  // namespace

ImageboxApp* ImageboxApp::GetInstance() {
  std::uintptr_t value = g_instance.load(std::memory_order_acquire);
  if (value > kUnderConstruction) return reinterpret_cast<ImageboxApp*>(value);

  std::uintptr_t expected = 0;
  if (g_instance.compare_exchange_strong(expected, kUnderConstruction, std::memory_order_acq_rel)) {
    ImageboxApp* app = new (std::nothrow) ImageboxApp;
    if (!app) {
      g_instance.store(0, std::memory_order_release);
      return nullptr;
    }
    base::AtExitManager::RegisterCallback(&ImageboxApp::DeleteInstance, app);
    g_instance.store(reinterpret_cast<std::uintptr_t>(app), std::memory_order_release);
    return app;
  }
  // Another thread is making it; it is stored in a moment.
  while ((value = g_instance.load(std::memory_order_acquire)) == kUnderConstruction) {
    std::this_thread::yield();
  }
  return reinterpret_cast<ImageboxApp*>(value);
}

void ImageboxApp::DeleteInstance(void* instance) {
  auto* app = static_cast<ImageboxApp*>(instance);
  std::uintptr_t expected = reinterpret_cast<std::uintptr_t>(app);
  g_instance.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
  // The toolkit application holds a reference to its loop factory, this
  // object; it goes first so that the owner's Release below is the last.
  app->DestroyToolkit();
  app->Release();
}

ImageboxApp::~ImageboxApp() = default;

void ImageboxApp::SetFileToOpen(const std::wstring& path) {
  const bool supported = !path.empty() && ImageFormats::GetInstance().IsSupported(path.c_str());
  std::lock_guard lock(file_mutex_);
  file_to_open_ = supported ? path : std::wstring();
  given_file_ = path;
}

std::wstring ImageboxApp::GetGivenFile() const {
  std::lock_guard lock(file_mutex_);
  return given_file_;
}

std::wstring ImageboxApp::GetFileToOpen() const {
  std::lock_guard lock(file_mutex_);
  return file_to_open_;
}

void ImageboxApp::Init(HINSTANCE instance, bool dpi_aware) {
  // The shadow needs the Qt application; without a window system there is
  // no shadow to set up, and the frame decides what else can be done.
  if (EnsureGuiApplication()) {
    LOG(INFO) << "Start-up: window system connected";
    CWndShadow::Initialize(instance);
  }
  ApplicationBase::Init(instance, dpi_aware);
}

void ImageboxApp::Exit() { ApplicationBase::Exit(); }

}  // namespace LM
