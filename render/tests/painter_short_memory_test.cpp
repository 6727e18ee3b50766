// The painter under an address-space limit too tight for one more thread's
// stack: Qt's raster engine splits a large smooth stretch over its thread
// pool and waits for every part, so a pool thread that cannot start used to
// hang the painting (and with it the window's close) for ever. The drawing
// runs in a child process, which must end within a bound.

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

#include "common/address_space.h"
#include "platform/win/ui/device_context.h"
#include "platform/win/ui/drawing_threads.h"
#include "platform/win/ui/window_api.h"
#include "render/dxrender/software_device.h"
#include "render/views/render_device.h"

// Named apart: the folder's tests are built as one unit.
namespace LM::painter_short_memory {
namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

enum ChildEnd : int {
  kDrawn = 0,
  kNoSetUp = 2,
  kThreadsStillStart = 3,
  kNotDrawn = 4,
};

void* DoNothing(void*) { return nullptr; }

bool AThreadStarts() {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, DoNothing, nullptr) != 0) return false;
  pthread_join(thread, nullptr);
  return true;
}

// Below a thread's default stack (8 MiB), above what the drawing allocates.
bool LimitBelowAThreadStack() {
  const auto mapped = MappedBytes();
  if (!mapped) return false;
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = *mapped + 4 * kMiB;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

// The zooms the wheel steps through, down and up; each draws a frame of the
// whole window and presents it. The pool's threads are started first, as the
// programs do with their Qt application.
int DrawZoomsUnderTheLimit() {
  static int argc = 1;
  static char name[] = "painter_short_memory";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  if (!win::KeepDrawingThreadsReady()) return kNoSetUp;
  QWidget window;
  window.resize(kWidth, kHeight);
  HWND hwnd = RegisterWindow(&window);
  std::unique_ptr<IRenderDevice> device(CreateSoftwareDevice(hwnd));
  auto picture = std::make_shared<QImage>(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture->scanLine(y));
    for (int x = 0; x < kWidth; ++x) row[x] = qRgb(x % 256, y % 256, 90);
  }
  std::unique_ptr<LMTexture> texture(device ? device->CreateTextureFromBitmap(picture) : nullptr);
  QImage onWindow(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  if (!texture || onWindow.isNull() || !device->BeginFrame(RGB(0, 0, 0))) return kNoSetUp;

  if (!LimitBelowAThreadStack()) return kNoSetUp;
  if (AThreadStarts()) return kThreadsStillStart;

  for (const double zoom : {0.5, 0.75, 1.25, 1.5, 2.25, 3.375}) {
    // Below 1 the whole picture is drawn smaller; above, the middle part
    // fills the window.
    const double shown = zoom < 1 ? 1.0 : 1.0 / zoom;
    const int srcW = static_cast<int>(kWidth * shown), srcH = static_cast<int>(kHeight * shown);
    const RECT src{(kWidth - srcW) / 2, (kHeight - srcH) / 2, (kWidth + srcW) / 2,
                   (kHeight + srcH) / 2};
    const int dstW = zoom < 1 ? static_cast<int>(kWidth * zoom) : kWidth;
    const int dstH = zoom < 1 ? static_cast<int>(kHeight * zoom) : kHeight;
    const RECT dst{(kWidth - dstW) / 2, (kHeight - dstH) / 2, (kWidth + dstW) / 2,
                   (kHeight + dstH) / 2};
    CDeviceContext dc(onWindow);
    if (!device->BeginFrame(RGB(0, 0, 0)) || !device->SetTexture(0, texture.get()) ||
        !device->DrawTexture(texture.get(), &dst, &src, nullptr, false) || !device->EndScene() ||
        !device->Present(&dc)) {
      return kNotDrawn;
    }
    // The picture's blue channel reached the middle of the window.
    if (QColor(onWindow.pixel(kWidth / 2, kHeight / 2)).blue() != 90) return kNotDrawn;
    // A see-through fill over the whole window, as the controls over the
    // picture paint theirs.
    QPainter painter(&onWindow);
    painter.fillRect(onWindow.rect(), QColor(255, 255, 255, 60));
  }
  return kDrawn;
}

// The child's exit code; -1 when it was killed at the bound or by a signal.
int RunInChild(std::chrono::seconds bound) {
  const pid_t pid = fork();
  if (pid < 0) return -2;
  if (pid == 0) std::_Exit(DrawZoomsUnderTheLimit());
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PainterShortMemory, ZoomsDrawWhenNoThreadCanStart) {
  // A busy machine draws these frames in a few seconds; a hang never ends.
  const int end = RunInChild(std::chrono::seconds(90));
  ASSERT_NE(end, -1) << "the painter did not finish its frames under the limit";
  ASSERT_NE(end, kThreadsStillStart) << "the limit left room for a thread; nothing was tried";
  EXPECT_EQ(end, kDrawn) << (end == kNoSetUp ? "the child could not set up" : "a frame failed");
}

}  // namespace
}  // namespace LM::painter_short_memory
