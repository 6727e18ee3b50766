// Times one zoom-animation tick (the paint of one step) through each render
// device, against the 18 ms period of the view's animation timer, with the
// GDI paint from the pre-scaled levels beside it:
//
//   bench_zoom_tick [--repeat=N]
//
// The OpenGL line appears only where a context can be had (a display with
// OpenGL, or Xvfb with Mesa); elsewhere it says so.

#include <FreeImage.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/ui/window_api.h"
#include "platform/win/ui/device_context.h"
#include "render/dxrender/opengl_context.h"
#include "render/dxrender/opengl_device.h"
#include "render/dxrender/software_device.h"
#include "render/views/image_dx_view.h"
#include "render/views/render_device.h"

namespace {

constexpr int kClientWidth = 1920;
constexpr int kClientHeight = 1080;
constexpr int kPictureWidth = 4000;
constexpr int kPictureHeight = 3000;
constexpr double kTimerPeriodMs = 18.0;

using Clock = std::chrono::steady_clock;

std::filesystem::path WritePicture(const std::filesystem::path& folder) {
  FIBITMAP* dib = FreeImage_Allocate(kPictureWidth, kPictureHeight, 24);
  for (int y = 0; y < kPictureHeight; ++y) {
    BYTE* row = FreeImage_GetScanLine(dib, y);
    for (int x = 0; x < kPictureWidth; ++x) {
      row[3 * x] = static_cast<BYTE>(x);
      row[3 * x + 1] = static_cast<BYTE>(y);
      row[3 * x + 2] = static_cast<BYTE>(x ^ y);
    }
  }
  const auto file = folder / "zoom_tick.png";
  FreeImage_Save(FIF_PNG, dib, file.c_str(), PNG_Z_BEST_SPEED);
  FreeImage_Unload(dib);
  return file;
}

// Milliseconds per tick of `repeat` zoom steps growing the picture from fit
// size; negative when the view could not be loaded.
double TimeTicks(const std::filesystem::path& file, HWND window, LM::RenderDeviceFactory factory,
                 bool useDevice, int repeat) {
  LM::SetProcessRenderDevice(nullptr);
  std::vector<LM::RenderDeviceFactory> factories;
  if (factory) factories.push_back(factory);
  LM::CImageDXView view(factories);
  view.SetHostWindow(window);
  if (!view.Load(file.wstring(), 6)) return -1.0;
  QImage surface(kClientWidth, kClientHeight, QImage::Format_ARGB32_Premultiplied);
  const RECT client{0, 0, kClientWidth, kClientHeight};
  auto paint = [&](int step) {
    const double zoom = 0.36 + 0.01 * step;
    const LONG w = static_cast<LONG>(kPictureWidth * zoom);
    const LONG h = static_cast<LONG>(kPictureHeight * zoom);
    const RECT dst{(kClientWidth - w) / 2, (kClientHeight - h) / 2, (kClientWidth + w) / 2,
                   (kClientHeight + h) / 2};
    LM::CDeviceContext dc(surface);
    view.Draw(&dc, &dst, &client, false, RGB(32, 32, 32), useDevice);
  };
  paint(0);  // the first paint of a view is always GDI
  paint(0);  // makes the device and the texture
  const auto start = Clock::now();
  for (int i = 1; i <= repeat; ++i) paint(i);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (useDevice && !LM::ProcessRenderDevice()) return -1.0;  // fell back to GDI
  LM::GiveUpProcessRenderDevice();
  return ms / repeat;
}

void Report(const char* name, double ms) {
  if (ms < 0) {
    std::printf("%-26s not available here\n", name);
    return;
  }
  std::printf("%-26s %8.2f ms   %5.2fx of the %.0f ms timer period\n", name, ms,
              ms / kTimerPeriodMs, kTimerPeriodMs);
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 40;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--repeat=", 9) == 0) repeat = std::max(1, std::atoi(argv[i] + 9));
  }
  QApplication app(argc, argv);
  QWidget window;
  window.resize(kClientWidth, kClientHeight);
  const HWND hwnd = RegisterWindow(&window);

  const auto folder = std::filesystem::temp_directory_path() / "lumo_zoom_tick_bench";
  std::filesystem::create_directories(folder);
  const auto file = WritePicture(folder);
  std::printf("zoom tick, %dx%d picture in a %dx%d window, %d ticks\n", kPictureWidth,
              kPictureHeight, kClientWidth, kClientHeight, repeat);

  Report("tick, GDI (pre-scaled)", TimeTicks(file, hwnd, nullptr, false, repeat));
  Report("tick, software device", TimeTicks(file, hwnd, LM::CreateSoftwareDevice, true, repeat));
  // Timed on whatever draws OpenGL here, a software rasteriser too, which
  // the viewer itself never makes a context on: this row shows why.
  LM::COpenGLContext::AllowSoftwareRasteriser(true);
  LM::IRenderDevice* probe = LM::CreateOpenGLDevice(hwnd);
  const bool haveGl = probe != nullptr;
  delete probe;
  Report("tick, OpenGL device",
         haveGl ? TimeTicks(file, hwnd, LM::CreateOpenGLDevice, true, repeat) : -1.0);
  std::filesystem::remove_all(folder);
  return 0;
}
