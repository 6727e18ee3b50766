#include "render/dxrender/opengl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>

#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/address_space.h"
#include "platform/base/logging.h"

namespace LM {

namespace {

bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
    if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
  }
  return false;
}

// The process's one surfaceless display, initialised by whichever thread
// asks first (again after EndAll); EGL_NO_DISPLAY when the EGL here has
// none.
std::mutex g_displayLock;
EGLDisplay g_display = EGL_NO_DISPLAY;
bool g_displayTried = false;

EGLDisplay SurfacelessDisplay() {
  std::lock_guard<std::mutex> hold(g_displayLock);
  if (g_displayTried) return g_display;
  g_displayTried = true;
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!HasExtension(client, "EGL_MESA_platform_surfaceless")) return EGL_NO_DISPLAY;
  EGLDisplay made = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (made == EGL_NO_DISPLAY || !eglInitialize(made, &major, &minor)) return EGL_NO_DISPLAY;
  const char* extensions = eglQueryString(made, EGL_EXTENSIONS);
  // No config and no surface: the device draws into framebuffer objects.
  if (!HasExtension(extensions, "EGL_KHR_no_config_context") ||
      !HasExtension(extensions, "EGL_KHR_surfaceless_context")) {
    eglTerminate(made);
    return EGL_NO_DISPLAY;
  }
  g_display = made;
  return g_display;
}

// -1 not asked yet, 0 drawn by graphics hardware (or not known to be
// otherwise), 1 drawn by the processor.
std::atomic<int> g_software{-1};
std::atomic<bool> g_softwareAllowed{false};

// Mesa's own switches to its software rasterisers.
bool EnvironmentAsksSoftware() {
  const char* always = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (always && *always && std::strcmp(always, "0") != 0 && ::strcasecmp(always, "false") != 0)
    return true;
  const char* driver = std::getenv("GALLIUM_DRIVER");
  return driver && (std::strcmp(driver, "llvmpipe") == 0 || std::strcmp(driver, "softpipe") == 0 ||
                    std::strcmp(driver, "swrast") == 0);
}

// Every device EGL lists is Mesa's software device. Listing them opens no
// driver (about 2 MB against the tens a display's initialisation loads);
// an EGL that cannot list them leaves the answer to the renderer's name.
bool EveryEglDeviceIsSoftware() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!HasExtension(client, "EGL_EXT_device_enumeration") ||
      !HasExtension(client, "EGL_EXT_device_query")) {
    return false;
  }
  const auto list = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  const auto describe =
      reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
  if (!list || !describe) return false;
  constexpr EGLint kMostDevices = 32;
  EGLDeviceEXT devices[kMostDevices];
  EGLint count = 0;
  if (!list(kMostDevices, devices, &count)) return false;
  for (EGLint i = 0; i < count; ++i) {
    if (!HasExtension(describe(devices[i], EGL_EXTENSIONS), "EGL_MESA_device_software")) return false;
  }
  return true;
}

bool RendererIsSoftware(const char* renderer) {
  if (!renderer) return false;
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (std::strstr(renderer, name)) return true;
  }
  return false;
}

bool OnUiThread() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  return app && QThread::currentThread() == app->thread();
}

// The device shows frames on a window: a platform without a screen
// (offscreen, minimal) gets no context, and the view draws without one.
bool PlatformHasScreen() {
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// The context made ahead. `made` is handed over under the lock; the rest
// is the UI thread's.
struct MadeAhead {
  std::mutex lock;
  std::unique_ptr<COpenGLContext> made;
  bool started = false;
  bool running = false;
  std::vector<std::function<void()>> waiting;
};

MadeAhead& Ahead() {
  static auto* ahead = new MadeAhead;
  return *ahead;
}

// UI thread: the job ended (with a context or without).
void FinishAhead() {
  MadeAhead& ahead = Ahead();
  ahead.running = false;
  std::vector<std::function<void()>> waiting = std::move(ahead.waiting);
  for (auto& then : waiting)
    if (then) then();
}

// The thread that makes the context ahead: one of its own, not a job of
// the library's pool, whose joining at the end cannot be ordered against
// the driver. The driver's code generator registers its own exit-time
// destructors while the thread runs in it (so they run before anything
// registered earlier), and a process that exits mid-make (the X connection
// broke, and the toolkit exited) would join a thread spinning in a torn-down
// generator. The end waits a bounded time for it: when the library is
// unloaded, the driver is intact and the make ends soon; past the bound the
// process ends without the remaining exit handlers, as nothing of the user's
// is open by then.
struct AheadThread {
  std::thread thread;
  std::atomic<bool> done{false};
  // Waits for the thread to end; past the bound the process ends here.
  void Finish() {
    if (!thread.joinable()) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) {
      LOG(WARNING) << "The OpenGL context was still being made at the end; ending now";
      std::fflush(nullptr);
      ::_exit(1);
    }
    thread.join();
  }
  ~AheadThread() { Finish(); }
};

AheadThread& Runner() {
  static AheadThread runner;
  return runner;
}

long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

std::unique_ptr<COpenGLContext> COpenGLContext::Make() {
  const EGLDisplay display = SurfacelessDisplay();
  if (display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_ES_API)) return nullptr;
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  const EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) return nullptr;
  std::unique_ptr<COpenGLContext> holder(new COpenGLContext(Handles{display, context}));
  if (!holder->MakeCurrent()) return nullptr;
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!g_softwareAllowed && RendererIsSoftware(renderer)) {
    // Its threads and code generator end with the context, here.
    g_software = 1;
    LOG(INFO) << "OpenGL is drawn by the processor here (" << renderer
              << "); pictures are drawn without a render device";
    return nullptr;
  }
  GLint side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  holder->maxTextureSide_ = side;
  holder->program_ = BuildPictureProgram();
  if (side <= 0 || !DrawPictureProgramOnce(holder->program_)) return nullptr;
  return holder;
}

void COpenGLContext::PrepareAhead() {
  MadeAhead& ahead = Ahead();
  if (ahead.started || !OnUiThread()) return;
  ahead.started = true;
  if (!PlatformHasScreen() || MappableBytesLeft() || SoftwareRasteriser()) return;
  ahead.running = true;
  // Its bounded end is registered with the library's, before the thread
  // starts.
  AheadThread& runner = Runner();
  runner.done = false;
  try {
    runner.thread = std::thread([] {
      const auto start = std::chrono::steady_clock::now();
      const std::uint64_t mappedBefore = MappedBytes().value_or(0);
      std::unique_ptr<COpenGLContext> made = Make();
      // Free for the UI thread to make current.
      if (made) eglMakeCurrent(made->handles_.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      // The process's, other threads' mappings included: what a context
      // costs in address space, give or take.
      const std::uint64_t mappedAfter = MappedBytes().value_or(0);
      LOG(INFO) << "OpenGL context made ahead: " << (made ? "ready" : "none") << " in "
                << MillisecondsSince(start) << " ms, mapping "
                << (mappedAfter > mappedBefore ? (mappedAfter - mappedBefore) >> 20 : 0) << " MiB";
      {
        std::lock_guard<std::mutex> hold(Ahead().lock);
        Ahead().made = std::move(made);
      }
      QCoreApplication* app = QCoreApplication::instance();
      if (app) QMetaObject::invokeMethod(app, &FinishAhead, Qt::QueuedConnection);
      Runner().done = true;
    });
  } catch (const std::system_error&) {
    // No thread: the device makes its context when a zoom first needs it.
    ahead.running = false;
  }
}

void COpenGLContext::FinishMakingAhead() { Runner().Finish(); }

bool COpenGLContext::SoftwareRasteriser() {
  if (g_softwareAllowed) return false;
  int known = g_software.load();
  if (known < 0) {
    known = EnvironmentAsksSoftware() || EveryEglDeviceIsSoftware() ? 1 : 0;
    int unknown = -1;
    // A renderer found to be software meanwhile keeps its answer.
    if (!g_software.compare_exchange_strong(unknown, known)) known = g_software.load();
    if (known == 1) LOG(INFO) << "OpenGL is drawn by the processor here; no render context is made";
  }
  return known == 1;
}

void COpenGLContext::AllowSoftwareRasteriser(bool allowed) {
  g_softwareAllowed = allowed;
  if (!allowed) g_software = -1;
}

void COpenGLContext::EndAll() {
  Runner().Finish();
  MadeAhead& ahead = Ahead();
  {
    std::lock_guard<std::mutex> hold(ahead.lock);
    ahead.made.reset();
  }
  ahead.running = false;
  ahead.started = false;
  std::lock_guard<std::mutex> hold(g_displayLock);
  if (g_display == EGL_NO_DISPLAY) return;
  eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  // Every context on it goes (those still held are only ever refused from
  // now on), and with the last the rasteriser's threads.
  eglTerminate(g_display);
  eglReleaseThread();
  g_display = EGL_NO_DISPLAY;
  g_displayTried = false;
}

bool COpenGLContext::Preparing() { return Ahead().running; }

bool COpenGLContext::ReadyAhead() {
  MadeAhead& ahead = Ahead();
  std::lock_guard<std::mutex> hold(ahead.lock);
  return !ahead.running && ahead.made;
}

void COpenGLContext::WhenPrepared(std::function<void()> then) {
  if (!then) return;
  if (!Preparing()) {
    then();
    return;
  }
  Ahead().waiting.push_back(std::move(then));
}

std::shared_ptr<COpenGLContext> COpenGLContext::Create() {
  if (!OnUiThread() || !PlatformHasScreen() || SoftwareRasteriser()) return nullptr;
  MadeAhead& ahead = Ahead();
  std::unique_ptr<COpenGLContext> made;
  if (!ahead.running) {
    std::lock_guard<std::mutex> hold(ahead.lock);
    made = std::move(ahead.made);
  }
  if (made && made->MakeCurrent()) return std::shared_ptr<COpenGLContext>(std::move(made));
  if (made) LOG(WARNING) << "The OpenGL context made ahead cannot be made current; another is made";
  made = Make();
  return made ? std::shared_ptr<COpenGLContext>(std::move(made)) : nullptr;
}

COpenGLContext::~COpenGLContext() {
  auto* display = static_cast<EGLDisplay>(handles_.display);
  auto* context = static_cast<EGLContext>(handles_.context);
  if (eglGetCurrentContext() == context) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  // Its textures, framebuffers and program go with it.
  eglDestroyContext(display, context);
}

bool COpenGLContext::MakeCurrent() {
  auto* context = static_cast<EGLContext>(handles_.context);
  if (eglGetCurrentContext() == context) return true;
  return eglMakeCurrent(static_cast<EGLDisplay>(handles_.display), EGL_NO_SURFACE, EGL_NO_SURFACE,
                        context) == EGL_TRUE;
}

}  // namespace LM
