// What the viewer reads inside its own process, read as the viewer reads it:
// the picture is a file handed to the image view the render library makes
// for a window, loaded with the loader's flags (a full picture, first shown
// fitted into a window), so the same header checks, metadata guard, library
// calls, reduced and full decodes and fallback decoder run in the same
// order. Then what the window does with a picture: it paints it fitted and
// at actual size, plays its frames, reads its information and copies it.
// Guards that predict what a library will read are judged here by the
// library itself, under the sanitizers. Every worker the viewer starts for
// the picture (its scaled copies, the frames composed ahead and the other
// job threads, the render device's context made ahead) runs to its end
// before the next input: a fault on one of them is this input's.
//
// Files in formats the viewer hands to its decode helper process are left
// out: a damaged one takes the helper down, never the viewer.

#include <FreeImage.h>
#include <FreeImagePlus.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QObject>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/win/ui/device_context.h"
#include "platform/win/ui/window_api.h"
#include "render/dxrender/opengl_context.h"
#include "render/views/image_view.h"
#include "render/output/job_threads.h"
#include "render/views/image_rescale_loader.h"
#include "render/decode/in_process_formats.h"
#include "render/lumoblit_impl.h"
#include "render/decode/picture_budget.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/picture_structure_mutator.h"
#include "viewer/pipeline/image_load_thread.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize)
    __attribute__((weak));

namespace {

// The side of a window the picture is first shown fitted into.
constexpr unsigned kShownSide = 640;
// Frames played of an animation: a round of a short one, the start of a
// long one.
constexpr int kPlayedFrames = 24;
// Larger pictures are the viewer's too, but decoding them under the
// sanitizers takes longer than a fuzzing engine waits for one input.
constexpr std::uint64_t kMostFuzzedPixels = std::uint64_t{1} << 24;

const char* SuffixOf(FREE_IMAGE_FORMAT fif) {
  switch (fif) {
    case FIF_JPEG: return ".jpg";
    case FIF_PNG: return ".png";
    case FIF_GIF: return ".gif";
    case FIF_BMP: return ".bmp";
    case FIF_WEBP: return ".webp";
    case FIF_TIFF: return ".tif";
    case FIF_ICO: return ".ico";
    default: return nullptr;
  }
}

struct Road {
  Road() {
    static int argc = 1;
    static char name[] = "in_process_road_fuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
    window = std::make_unique<QObject>();
    handle = RegisterWindow(window.get());
    // The viewer's factory: it sends the libraries' messages to the log
    // and sets the allocator up as the viewer runs with it.
    LM::CLumoblitImpl::Create(&LM::IID_ILumoblit, &factory);
  }
  std::unique_ptr<QObject> window;
  HWND handle = nullptr;
  LM::ILumoblit* factory = nullptr;
};

Road& TheRoad() {
  static Road road;
  return road;
}

void Paint(LM::IImageView& view, int width, int height) {
  QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
  target.fill(0);
  LM::CDeviceContext dc(target);
  const RECT client{0, 0, width, height};
  const POINT origin{0, 0};
  view.Paint(&dc, nullptr, &client, &origin, 0);
}

// Waits until nothing started for the picture still runs: the events the
// workers post are delivered (a decode taken, a frame handed over), which
// may start more.
void WaitForPictureWorkers() {
  LM::ImageRescaleLoader& scaler = LM::ImageRescaleLoader::Instance();
  for (;;) {
    QCoreApplication::processEvents();
    LM::JoinJobThreads();
    QCoreApplication::processEvents();
    const bool scaling = scaler.IsWorkerRunning() && !scaler.PendingLevels().empty();
    if (!scaling && !LM::COpenGLContext::Preparing()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TheRoad();
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  return LM::fuzz::MutatePictureStructure(data, size, maxSize, seed, LLVMFuzzerMutate);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const LM::PictureSource bytes = LM::PictureSource::Memory(data, size);
  const FREE_IMAGE_FORMAT fif = LM::IdentifyPicture(bytes);
  const char* suffix = SuffixOf(fif);
  if (!suffix || !LM::DecodedInProcess(fif)) return 0;
  const auto extent = LM::ReadDeclaredExtent(fif, bytes, true);
  if (extent && extent->largestFrame > kMostFuzzedPixels) return 0;

  Road& road = TheRoad();
  LM::fuzz::ScratchFile file(suffix);
  if (!file.Write(data, size)) return 0;
  const std::wstring path = std::filesystem::path(file.Path()).wstring();
  if (!road.factory) return 0;
  {
    const std::unique_ptr<LM::IImageView> made(road.factory->CreateImageView(RGB(0, 0, 0)));
    if (!made) return 0;
    LM::IImageView& view = *made;
    view.SetHostWindow(road.handle);
    if (view.Load(path, LM::kLoadFullPicture | kShownSide << LM::kLoadShownSideShift)) {
      Paint(view, 96, 64);
      view.ActualSize();
      Paint(view, 96, 64);
      // The scaled copies the zoom asked for are made.
      WaitForPictureWorkers();
      if (view.IsAnimated() || view.IsMultiFrame()) {
        view.FirstFrame();
        for (int i = 0; i < kPlayedFrames; ++i) {
          view.NextFrame();
          view.GetFrameDelay();
          Paint(view, 32, 32);
        }
      }
      view.GetImageInfo();
      if (HBITMAP copy = view.GetHBITMAP()) copy.reset();
      delete view.CloneImage();
    }
    WaitForPictureWorkers();
  }
  // The view's own events (a full decode taken, a turn's end) run as the
  // window's loop would run them.
  WaitForPictureWorkers();
  return 0;
}
