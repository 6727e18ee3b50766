// Times the render library's road of one picture on large pictures it writes
// itself, each cost beside the bare FreeImage call that does the same work:
//   open      Load plus the first paint at fit size, against FreeImage_Load of
//             the same file with the same flags (for an animation also against
//             opening every frame);
//   pre-scale one level made by the pre-scaler's worker, against one
//             FreeImage_Rescale of the decoded picture to the same size;
//   tick      one zoom-animation step plus its paint, against the 18 ms
//             period of the view's animation timer;
//   memory    peak resident memory added by the load and by the first zoom,
//             against the peak of the bare FreeImage_Load.
//
//   bench_render [--repeat=N] [--small] [--keep]
//
// --small divides every side by four (a quick run), --keep leaves the
// generated pictures in the temporary folder.

#include <FreeImage.h>
#include <FreeImagePlus.h>
#include <malloc.h>

#include <QApplication>
#include <QWidget>
#include <QImage>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/ui/window_api.h"
#include "platform/win/ui/device_context.h"
#include "render/views/image_free_view.h"
#include "render/views/image_rescale_loader.h"
#include "render/views/image_view.h"
#include "render/lumoblit_impl.h"
#include "render/views/zoom_levels.h"

namespace {

// The flags the viewer's image loader passes.
constexpr unsigned kViewerFlags = 6;
// The view window's client area the pictures are fitted into.
constexpr int kClientWidth = 1920;
constexpr int kClientHeight = 1080;
// The view's zoom-animation timer period.
constexpr double kTimerPeriodMs = 18.0;
constexpr int kZoomSteps = 4;

using Clock = std::chrono::steady_clock;

template <class F>
double Millis(F&& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// --- Peak memory -------------------------------------------------------------

long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(key);
  while (std::getline(status, line)) {
    if (line.compare(0, length, key) == 0 && line.size() > length && line[length] == ':') {
      return std::atol(line.c_str() + length + 1);
    }
  }
  return 0;
}

// Peak memory added by a stretch of work: the high-water mark is reset to the
// present resident size first (Linux clear_refs 5).
class PeakMeter {
 public:
  PeakMeter() {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    reset.flush();
    resetWorks_ = reset.good();
    base_ = StatusKb("VmRSS");
  }
  double AddedMb() const { return (StatusKb("VmHWM") - base_) / 1024.0; }
  bool Reliable() const { return resetWorks_; }

 private:
  long base_ = 0;
  bool resetWorks_ = false;
};

// --- Generated pictures ------------------------------------------------------

std::uint32_t g_noise = 12345;
// Sensor-like noise of a few levels, so encoders see a photograph rather than
// a flat gradient.
int Noise() {
  g_noise = g_noise * 1664525u + 1013904223u;
  return static_cast<int>(g_noise >> 29);
}

FIBITMAP* Photograph(int width, int height, bool alpha) {
  FIBITMAP* dib = FreeImage_Allocate(width, height, alpha ? 32 : 24);
  if (!dib) return nullptr;
  const int step = alpha ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    BYTE* p = FreeImage_GetScanLine(dib, y);
    const int green = y * 240 / height;
    for (int x = 0; x < width; ++x, p += step) {
      p[FI_RGBA_RED] = static_cast<BYTE>(x * 240 / width + Noise());
      p[FI_RGBA_GREEN] = static_cast<BYTE>(green + Noise());
      p[FI_RGBA_BLUE] = static_cast<BYTE>(((x / 64 + y / 64) % 2) * 120 + 60 + Noise());
      if (alpha) {
        // Opaque, fading out towards the left edge, with one transparent band.
        const int fade = x < width / 4 ? x * 255 / (width / 4) : 255;
        p[FI_RGBA_ALPHA] = static_cast<BYTE>(y / 64 % 8 == 3 ? 0 : fade);
      }
    }
  }
  if (alpha) FreeImage_SetTransparent(dib, TRUE);
  return dib;
}

bool SavePhotograph(FREE_IMAGE_FORMAT fif, const std::string& path, int width, int height,
                    bool alpha, int flags) {
  FIBITMAP* dib = Photograph(width, height, alpha);
  if (!dib) return false;
  const bool ok = FreeImage_Save(fif, dib, path.c_str(), flags) != FALSE;
  FreeImage_Unload(dib);
  return ok;
}

void AddFrameTime(FIBITMAP* dib, LONG milliseconds) {
  FITAG* tag = FreeImage_CreateTag();
  FreeImage_SetTagKey(tag, "FrameTime");
  FreeImage_SetTagType(tag, FIDT_LONG);
  FreeImage_SetTagCount(tag, 1);
  FreeImage_SetTagLength(tag, 4);
  FreeImage_SetTagValue(tag, &milliseconds);
  FreeImage_SetMetadata(FIMD_ANIMATION, dib, "FrameTime", tag);
  FreeImage_DeleteTag(tag);
}

// A ball crossing a gradient, one 8-bit frame per step.
bool SaveAnimation(const std::string& path, int width, int height, int frames) {
  FIMULTIBITMAP* pages = FreeImage_OpenMultiBitmap(FIF_GIF, path.c_str(), TRUE, FALSE, FALSE, 0);
  if (!pages) return false;
  bool ok = true;
  for (int f = 0; f < frames && ok; ++f) {
    FIBITMAP* dib = FreeImage_Allocate(width, height, 8);
    if (!dib) {
      ok = false;
      break;
    }
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    for (int i = 0; i < 256; ++i) {
      palette[i].rgbRed = static_cast<BYTE>(i);
      palette[i].rgbGreen = static_cast<BYTE>(255 - i);
      palette[i].rgbBlue = static_cast<BYTE>(i / 2 + 64);
    }
    const int cx = width * f / frames;
    const int cy = height / 2;
    const int r = height / 6;
    for (int y = 0; y < height; ++y) {
      BYTE* row = FreeImage_GetScanLine(dib, y);
      for (int x = 0; x < width; ++x) {
        const bool ball = (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
        row[x] = static_cast<BYTE>(ball ? 255 : (x + y) * 200 / (width + height));
      }
    }
    AddFrameTime(dib, 40);
    FreeImage_AppendPage(pages, dib);
    FreeImage_Unload(dib);
  }
  return FreeImage_CloseMultiBitmap(pages, 0) != FALSE && ok;
}

struct Fixture {
  std::string name;
  FREE_IMAGE_FORMAT fif;
  std::string path;
  bool animated = false;
  std::wstring WidePath() const { return std::filesystem::path(path).wstring(); }
};

std::vector<Fixture> WriteFixtures(const std::filesystem::path& folder, int divisor) {
  const auto at = [&](const char* name) { return (folder / name).string(); };
  const int d = divisor;
  std::vector<Fixture> fixtures;
  struct Still {
    const char* name;
    FREE_IMAGE_FORMAT fif;
    int width, height;
    bool alpha;
    int flags;
  };
  const Still stills[] = {
      {"jpeg-24mp.jpg", FIF_JPEG, 6000, 4000, false, 90},
      {"jpeg-50mp.jpg", FIF_JPEG, 8660, 5774, false, 90},
      {"png-48mp.png", FIF_PNG, 8000, 6000, false, PNG_Z_BEST_SPEED},
      {"png-48mp-alpha.png", FIF_PNG, 8000, 6000, true, PNG_Z_BEST_SPEED},
  };
  for (const Still& s : stills) {
    std::printf("  writing %s ...\n", s.name);
    std::fflush(stdout);
    if (!SavePhotograph(s.fif, at(s.name), s.width / d, s.height / d, s.alpha, s.flags)) {
      std::fprintf(stderr, "cannot write %s\n", s.name);
      continue;
    }
    fixtures.push_back({s.name, s.fif, at(s.name)});
  }
  std::printf("  writing gif-100-frames.gif ...\n");
  std::fflush(stdout);
  if (SaveAnimation(at("gif-100-frames.gif"), 800 / d, 600 / d, 100)) {
    fixtures.push_back({"gif-100-frames.gif", FIF_GIF, at("gif-100-frames.gif"), true});
  } else {
    std::fprintf(stderr, "cannot write gif-100-frames.gif\n");
  }
  return fixtures;
}

// --- The library as the viewer drives it -------------------------------------

// Waits for the pre-scaler to finish the jobs it holds.
void WaitForPrescaler() {
  auto& loader = LM::ImageRescaleLoader::Instance();
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  while (!loader.PendingLevels().empty() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Drops the picture and waits for the worker to put down whatever it holds,
// so the next measurement starts from rest.
void WaitForBackgroundDecodes() {
  while (LM::CImageFreeView::BackgroundDecodesRunning() > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void Release(LM::IImageView* view) {
  delete view;
  LM::ImageRescaleLoader::Instance().Shutdown();
  WaitForBackgroundDecodes();
}

class Screen {
 public:
  Screen() : image_(kClientWidth, kClientHeight, QImage::Format_ARGB32_Premultiplied) {}
  const RECT& Client() const { return client_; }
  QImage& Image() { return image_; }

 private:
  QImage image_;
  RECT client_{0, 0, kClientWidth, kClientHeight};
};

POINT CentredOrigin(LM::IImageView* view) {
  SIZE size{};
  view->GetDisplaySize(&size);
  return POINT{(kClientWidth - size.cx) / 2, (kClientHeight - size.cy) / 2};
}

bool Paint(LM::IImageView* view, Screen& screen, const POINT& origin) {
  LM::CDeviceContext dc(screen.Image());
  return view->Paint(&dc, nullptr, &screen.Client(), &origin, 0);
}

// The viewer's open: create, bind, load, fit to the window, paint.
LM::IImageView* Open(LM::ILumoblit* factory, HWND window, const Fixture& f, Screen& screen) {
  LM::IImageView* view = factory->CreateImageView(RGB(238, 238, 238));
  view->SetHostWindow(window);
  if (!view->Load(f.WidePath(), kViewerFlags)) {
    delete view;
    return nullptr;
  }
  view->FitToRect(&screen.Client());
  Paint(view, screen, CentredOrigin(view));
  return view;
}

struct TickStats {
  std::vector<double> ticks;
};

// Zooms in a few levels with the cursor in the middle of the window, timing
// every tick of each animation (the step and the paint that follows it).
void Animate(LM::IImageView* view, Screen& screen, int steps, TickStats* stats) {
  POINT origin = CentredOrigin(view);
  const POINT cursor{kClientWidth / 2, kClientHeight / 2};
  for (int i = 0; i < steps; ++i) {
    bool more = false;
    if (!view->ZoomIn(&more, 0, nullptr, nullptr)) break;
    for (int guard = 0; guard < 1000; ++guard) {
      bool moving = false;
      const double ms = Millis([&] {
        POINT anchor = cursor;
        moving = view->AnimateZoomStep(0, true, true, &origin, &anchor);
        origin = anchor;
        Paint(view, screen, origin);
      });
      if (stats) stats->ticks.push_back(ms);
      if (!moving) break;
    }
  }
}

// --- Measurements ------------------------------------------------------------

struct Results {
  double bareLoad = 0, bareAllFrames = 0, open = 0;
  double bareRescale = 0, prescale = 0;
  int level = -1, scaledWidth = 0, scaledHeight = 0;
  double tickMean = 0, tickMax = 0;
  std::size_t ticks = 0;
  double memBare = 0, memLoad = 0, memZoom = 0;
  bool memReliable = true;
};

double BareLoad(const Fixture& f) {
  return Millis([&] {
    FIBITMAP* dib = FreeImage_Load(f.fif, f.path.c_str(), kViewerFlags);
    if (dib) FreeImage_Unload(dib);
  });
}

// Every frame as the library keeps them: composed for playback, copied out.
double BareAllFrames(const Fixture& f) {
  return Millis([&] {
    FIMULTIBITMAP* pages =
        FreeImage_OpenMultiBitmap(f.fif, f.path.c_str(), FALSE, TRUE, FALSE, GIF_PLAYBACK);
    if (!pages) return;
    std::vector<FIBITMAP*> copies;
    for (int i = 0; i < FreeImage_GetPageCount(pages); ++i) {
      FIBITMAP* page = FreeImage_LockPage(pages, i);
      if (!page) break;
      copies.push_back(FreeImage_Clone(page));
      FreeImage_UnlockPage(pages, page, FALSE);
    }
    FreeImage_CloseMultiBitmap(pages, 0);
    for (FIBITMAP* copy : copies) FreeImage_Unload(copy);
  });
}

void MeasureMemory(const Fixture& f, LM::ILumoblit* factory, HWND window, Screen& screen,
                   Results* r) {
  {
    PeakMeter meter;
    FIBITMAP* dib = FreeImage_Load(f.fif, f.path.c_str(), kViewerFlags);
    r->memBare = meter.AddedMb();
    r->memReliable = meter.Reliable();
    if (dib) FreeImage_Unload(dib);
  }
  PeakMeter meter;
  LM::IImageView* view = factory->CreateImageView(RGB(238, 238, 238));
  view->SetHostWindow(window);
  if (!view->Load(f.WidePath(), kViewerFlags)) {
    delete view;
    return;
  }
  r->memLoad = meter.AddedMb();
  view->FitToRect(&screen.Client());
  Paint(view, screen, CentredOrigin(view));
  Animate(view, screen, 1, nullptr);
  // The full picture of a reduced first decode, swapped in by a paint, and
  // the copies it is then asked for count too.
  WaitForBackgroundDecodes();
  Paint(view, screen, CentredOrigin(view));
  WaitForPrescaler();
  r->memZoom = meter.AddedMb();
  Release(view);
}

void MeasureOpen(const Fixture& f, LM::ILumoblit* factory, HWND window, Screen& screen, int repeat,
                 Results* r) {
  std::vector<double> bare, all, open;
  for (int i = 0; i < repeat; ++i) {
    bare.push_back(BareLoad(f));
    if (f.animated) all.push_back(BareAllFrames(f));
    LM::IImageView* view = nullptr;
    open.push_back(Millis([&] { view = Open(factory, window, f, screen); }));
    Release(view);
  }
  r->bareLoad = Median(bare);
  r->bareAllFrames = Median(all);
  r->open = Median(open);
}

// One level made by a pre-scaler of its own, from Request to the worker's
// report, against FreeImage_Rescale of the same picture to the same size.
void MeasurePrescale(const Fixture& f, int repeat, Results* r) {
  FIBITMAP* dib = FreeImage_Load(f.fif, f.path.c_str(), kViewerFlags);
  if (!dib) return;
  const int width = static_cast<int>(FreeImage_GetWidth(dib));
  const int height = static_cast<int>(FreeImage_GetHeight(dib));
  const double fit = std::min(std::min(1.0, static_cast<double>(kClientWidth) / width),
                              std::min(1.0, static_cast<double>(kClientHeight) / height));
  r->level = LM::ZoomLevelForPicture(fit);
  r->scaledWidth = static_cast<int>(width * LM::ZoomLevelTable[r->level]);
  r->scaledHeight = static_cast<int>(height * LM::ZoomLevelTable[r->level]);

  std::vector<double> bare, prescale;
  for (int i = 0; i < repeat; ++i) {
    bare.push_back(Millis([&] {
      FIBITMAP* scaled = FreeImage_Rescale(dib, r->scaledWidth, r->scaledHeight, FILTER_CATMULLROM);
      if (scaled) FreeImage_Unload(scaled);
    }));
  }

  LM::ImageRescaleLoader loader;
  loader.SetCopyBudget(0);  // the rescale itself is measured, whatever its size
  std::mutex mutex;
  std::condition_variable reported;
  int reports = 0;
  loader.SetJobDoneHook([&](const LM::ImageRescaleLoader::JobReport&) {
    std::lock_guard lock(mutex);
    ++reports;
    reported.notify_all();
  });
  auto source = std::make_unique<fipImage>();
  *source = FreeImage_Clone(dib);
  const std::wstring path = f.WidePath();
  loader.SetSource(std::move(source), path);
  for (int i = 0; i < repeat; ++i) {
    prescale.push_back(Millis([&] {
      loader.Request(r->level, r->level, path);
      std::unique_lock lock(mutex);
      reported.wait(lock, [&] { return reports > i; });
    }));
    loader.Clear();
  }
  loader.Shutdown();
  FreeImage_Unload(dib);
  r->bareRescale = Median(bare);
  r->prescale = Median(prescale);
}

void MeasureTicks(const Fixture& f, LM::ILumoblit* factory, HWND window, Screen& screen,
                  Results* r) {
  LM::IImageView* view = Open(factory, window, f, screen);
  if (!view) return;
  // The copies for the fit level are ready, as they are once the user has
  // looked at the picture for a moment.
  WaitForPrescaler();
  TickStats stats;
  Animate(view, screen, kZoomSteps, &stats);
  Release(view);
  if (stats.ticks.empty()) return;
  double sum = 0;
  for (double t : stats.ticks) sum += t;
  r->ticks = stats.ticks.size();
  r->tickMean = sum / static_cast<double>(stats.ticks.size());
  r->tickMax = *std::max_element(stats.ticks.begin(), stats.ticks.end());
}

void Print(const Fixture& f, const Results& r) {
  std::printf("\n%s\n", f.name.c_str());
  std::printf("  open (load + fit paint)  %8.1f ms   bare FreeImage_Load %8.1f ms   ratio %5.2f\n",
              r.open, r.bareLoad, r.bareLoad > 0 ? r.open / r.bareLoad : 0.0);
  if (f.animated && r.bareAllFrames > 0) {
    std::printf("  open against every frame opened bare %8.1f ms   ratio %5.2f\n", r.bareAllFrames,
                r.open / r.bareAllFrames);
  }
  if (r.level >= 0 && !f.animated) {
    std::printf("  pre-scale level %2d (%dx%d) %8.1f ms   bare FreeImage_Rescale %6.1f ms   ratio %5.2f\n",
                r.level, r.scaledWidth, r.scaledHeight, r.prescale, r.bareRescale,
                r.bareRescale > 0 ? r.prescale / r.bareRescale : 0.0);
  }
  if (r.ticks > 0) {
    std::printf("  zoom tick (step + paint) mean %6.2f ms  max %6.2f ms  over %zu ticks   "
                "mean / %.0f ms timer %5.2f\n",
                r.tickMean, r.tickMax, r.ticks, kTimerPeriodMs, r.tickMean / kTimerPeriodMs);
  }
  std::printf("  peak memory added: bare load %7.1f MB   after load %7.1f MB (ratio %5.2f)   "
              "after first zoom %7.1f MB (ratio %5.2f)%s\n",
              r.memBare, r.memLoad, r.memBare > 0 ? r.memLoad / r.memBare : 0.0, r.memZoom,
              r.memBare > 0 ? r.memZoom / r.memBare : 0.0,
              r.memReliable ? "" : "  [peak could not be reset: absolute values]");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 5;
  int divisor = 1;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--repeat=", 0) == 0) {
      repeat = std::max(1, std::atoi(arg.c_str() + 9));
    } else if (arg == "--small") {
      divisor = 4;
    } else if (arg == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: %s [--repeat=N] [--small] [--keep]\n", argv[0]);
      return 2;
    }
  }
  // Every block of a megabyte or more gets pages of its own and gives them back
  // when freed, so the resident size follows the pictures alive; left to
  // itself the allocator raises this bound as large blocks come and go and
  // keeps freed pictures in its heap.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);

  std::string folderTemplate = (std::filesystem::temp_directory_path() / "render-bench-XXXXXX").string();
  if (!mkdtemp(folderTemplate.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path folder = folderTemplate;
  std::printf("bench_render: pictures in %s, %d runs each, medians\n", folder.c_str(), repeat);
  const std::vector<Fixture> fixtures = WriteFixtures(folder, divisor);

  // The view window as the viewer has it: its size decides how far a JPEG's
  // first decode may be reduced.
  QWidget windowObject;
  windowObject.resize(kClientWidth, kClientHeight);
  HWND window = RegisterWindow(&windowObject);
  LM::ILumoblit* factory = nullptr;
  if (LM::CLumoblitImpl::Create(&LM::IID_ILumoblit, &factory) != S_OK) return 1;
  // The view names its window to the library after its first paint; the
  // render device itself is made only after a zoom that draws through it.
  factory->GetRenderDevice(window);
  Screen screen;
  // The copy budget of a screen the size of the window.
  LM::ImageRescaleLoader::Instance().SetCopyBudget(2ull * kClientWidth * kClientHeight);

  for (const Fixture& f : fixtures) {
    Results r;
    MeasureMemory(f, factory, window, screen, &r);
    MeasureOpen(f, factory, window, screen, repeat, &r);
    if (!f.animated) MeasurePrescale(f, repeat, &r);
    MeasureTicks(f, factory, window, screen, &r);
    Print(f, r);
  }

  LM::CLumoblitImpl::Destroy(factory);
  if (!keep) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  return fixtures.size() == 5 ? 0 : 1;
}
