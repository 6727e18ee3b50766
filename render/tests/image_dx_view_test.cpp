#include "render/views/image_dx_view.h"

#include <FreeImage.h>

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "render/dxrender/render_device.h"
#include "platform/win/ui/window_api.h"
#include "render/dxrender/software_texture.h"
#include "render/views/image_rescale_loader.h"
#include "render/views/image_view_facade.h"
#include "render/views/render_device.h"
#include "render/tests/picture_fixtures.h"
#include "render/tests/qt_app_fixture.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

struct FakeDeviceLog {
  int made = 0;
  int destroyed = 0;
  int presents = 0;
  int texturesMade = 0;
  bool failNextPresent = false;
  // The device cannot get the memory for a frame or a texture.
  bool shortOfMemory = false;
};

// A device whose faults the test chooses; it "presents" by filling the
// target with a marker colour.
class FakeDevice final : public IRenderDevice {
 public:
  explicit FakeDevice(FakeDeviceLog* log) : log_(log), generation_(NextDeviceGeneration()) {}
  HRESULT Create(HWND, const RECT*) override { return S_OK; }
  void Destroy() override {
    ++log_->destroyed;
    alive_ = false;
  }
  std::wstring GetName() override { return L"fake"; }
  int GetKind() const override { return kRenderDeviceSoftware; }
  std::uint64_t Generation() const override { return generation_; }
  bool EnableAlphaBlend(bool) override { return alive_; }
  bool Resize(const RECT*) override { return alive_; }
  bool BeginFrame(COLORREF) override { return alive_ && !log_->shortOfMemory; }
  bool EndScene() override { return alive_; }
  bool Present(HDC target) override {
    ++log_->presents;
    if (log_->failNextPresent) {
      log_->failNextPresent = false;
      return false;
    }
    target->Painter().fillRect(target->Painter().window(), Qt::magenta);
    return alive_;
  }
  bool WasReset() override { return false; }
  bool IsLost() override { return false; }
  bool Reset() override { return alive_; }
  bool DrawTexture(LMTexture* texture, const RECT*, const RECT*, const RECT*, bool) override {
    return alive_ && texture && texture->Generation() == generation_;
  }
  LMTexture* CreateTextureFromBitmap(HBITMAP) override { return nullptr; }
  LMTexture* CreateTextureFromDIB(const BITMAPINFO*, const void*) override { return nullptr; }
  LMTexture* CreateTexture(int width, int height, TextureFillProc fill, void* context) override {
    if (!alive_ || log_->shortOfMemory) return nullptr;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      CDeviceContext dc(image);
      const RECT content{0, 0, width, height};
      fill(&dc, &content, &content, context);
    }
    ++log_->texturesMade;
    return new CSoftwareTexture(image, SIZE{width, height}, generation_);
  }
  bool SetTexture(int, LMTexture* texture) override {
    return alive_ && (!texture || texture->Generation() == generation_);
  }
  bool SupportsEffect() override { return false; }
  void UpdateBackBufferSize() override {}
  void SetWindow(HWND) override {}
  SIZE GetMaxTextureSize() override { return SIZE{4096, 4096}; }
  TextureCaps GetTextureCaps() override { return TextureCaps{false, false, 4096, 4096}; }
  void SetEffectAlpha(unsigned) override {}
  int ResetEffect(void*) override { return 0; }

 private:
  FakeDeviceLog* log_;
  std::uint64_t generation_;
  bool alive_ = true;
};

class ImageDXViewTest : public render_test::WidgetsAppTest {
 protected:
  void SetUp() override {
    SetProcessRenderDevice(nullptr);
    file_ = dir_.path() / "red.png";
    ASSERT_TRUE(lumo::test::SaveAndUnload(
        FIF_PNG, lumo::test::MakePicture(8, 8, 24, [](int, int) { return QColor(Qt::red); }),
        file_));
  }
  void TearDown() override { SetProcessRenderDevice(nullptr); }

  std::vector<RenderDeviceFactory> Factories(bool fails = false) {
    return {[this, fails](HWND) -> IRenderDevice* {
      ++log_.made;
      return fails ? nullptr : new FakeDevice(&log_);
    }};
  }

  // Runs the calls queued behind the frames painted so far.
  static void RunQueued() { QCoreApplication::processEvents(); }

  // One paint into a 40x40 window; the colour at its centre.
  QColor Paint(CImageDXView& view, bool useDevice) {
    QImage window(40, 40, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::black);
    {
      CDeviceContext dc(window);
      const RECT client{0, 0, 40, 40};
      const RECT dst{10, 10, 30, 30};
      lastDraw_ = view.Draw(&dc, &dst, &client, false, RGB(0, 0, 255), useDevice);
    }
    return window.pixelColor(20, 20);
  }

  lumo::test::ScopedTempDir dir_;
  std::filesystem::path file_;
  FakeDeviceLog log_;
  bool lastDraw_ = false;
};

// Plain paints never make the device; frames that ask for it are drawn
// through GDI until the animation settles, and the device is made after
// the settled frame, once.
TEST_F(ImageDXViewTest, TheDeviceIsMadeOnlyAfterAnAnimationThatWantsIt) {
  CImageDXView view(Factories());
  ASSERT_TRUE(view.Load(file_.wstring(), 0));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Paint(view, false), QColor(Qt::red));
  RunQueued();
  EXPECT_EQ(log_.made, 0);
  EXPECT_TRUE(view.IsDeviceReady());  // a zoom animates all the same

  for (int i = 0; i < 3; ++i) EXPECT_EQ(Paint(view, true), QColor(Qt::red));
  RunQueued();
  EXPECT_EQ(log_.made, 0);  // never in the middle of an animation
  EXPECT_EQ(Paint(view, false), QColor(Qt::red));
  EXPECT_EQ(log_.made, 0);  // not before the settled frame is out
  RunQueued();
  EXPECT_EQ(log_.made, 1);
  EXPECT_EQ(log_.texturesMade, 0);

  EXPECT_EQ(Paint(view, true), QColor(Qt::magenta));
  Paint(view, false);
  RunQueued();
  EXPECT_EQ(log_.made, 1);
}

// A device that cannot be made is tried once for the picture; the view then
// reports none, so a zoom lands at once instead of animating.
TEST_F(ImageDXViewTest, ADeviceThatCannotBeMadeIsTriedOnce) {
  CImageDXView view(Factories(true));
  ASSERT_TRUE(view.Load(file_.wstring(), 0));
  Paint(view, false);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Paint(view, true), QColor(Qt::red));
    EXPECT_EQ(Paint(view, false), QColor(Qt::red));
    RunQueued();
  }
  EXPECT_EQ(log_.made, 1);
  EXPECT_FALSE(view.IsDeviceReady());
  EXPECT_EQ(ProcessRenderDevice(), nullptr);
}

// Copy, print and save take the picture the decoder holds, shared: a copy
// of a large picture would be made on the window's thread, beside it.
TEST_F(ImageDXViewTest, CommandsShareTheDecodedPictureRatherThanACopy) {
  CImageDXView view(Factories());
  ASSERT_TRUE(view.Load(file_.wstring(), 0));
  const std::shared_ptr<const fipImage> first = view.SharedPicture();
  ASSERT_TRUE(first && first->isValid());
  EXPECT_EQ(view.SharedPicture(), first) << "each command got a copy of its own";
}

TEST_F(ImageDXViewTest, APictureReleasedBeforeTheQueuedCallMakesNoDevice) {
  auto view = std::make_unique<CImageDXView>(Factories());
  ASSERT_TRUE(view->Load(file_.wstring(), 0));
  Paint(*view, false);
  Paint(*view, true);
  Paint(*view, false);
  view.reset();
  RunQueued();
  EXPECT_EQ(log_.made, 0);
}

TEST_F(ImageDXViewTest, FailedPresentGivesTheDeviceUpAndALaterAnimationMakesANewOne) {
  CImageDXView view(Factories());
  ASSERT_TRUE(view.Load(file_.wstring(), 0));

  EXPECT_EQ(Paint(view, true), QColor(Qt::red));  // the first paint: GDI, no device
  ASSERT_TRUE(view.EnsureDevice());
  EXPECT_EQ(log_.made, 1);

  log_.failNextPresent = true;
  EXPECT_EQ(Paint(view, true), QColor(Qt::red));  // present failed: painted by GDI
  EXPECT_TRUE(lastDraw_);
  EXPECT_EQ(log_.destroyed, 1);
  EXPECT_EQ(ProcessRenderDevice(), nullptr);

  EXPECT_EQ(Paint(view, true), QColor(Qt::red));  // no device left: GDI
  EXPECT_EQ(Paint(view, false), QColor(Qt::red));
  RunQueued();
  EXPECT_EQ(log_.made, 2);
  EXPECT_EQ(Paint(view, true), QColor(Qt::magenta));  // the new device presents
  EXPECT_EQ(log_.texturesMade, 2);  // the old device's texture was not reused
  EXPECT_EQ(Paint(view, false), QColor(Qt::red));  // not animating: GDI
}

// A device short of memory refuses a texture or a frame: the frame is
// painted the plain way, never left empty, and the device comes back into
// use once it has the memory again.
TEST_F(ImageDXViewTest, ADeviceShortOfMemoryLeavesTheFrameToGdi) {
  for (const bool textureMade : {false, true}) {
    SCOPED_TRACE(textureMade ? "texture made before" : "no texture yet");
    SetProcessRenderDevice(nullptr);
    CImageDXView view(Factories());
    ASSERT_TRUE(view.Load(file_.wstring(), 0));
    Paint(view, true);
    ASSERT_TRUE(view.EnsureDevice());
    if (textureMade) {
      EXPECT_EQ(Paint(view, true), QColor(Qt::magenta));
    }
    log_.shortOfMemory = true;
    EXPECT_EQ(Paint(view, true), QColor(Qt::red));
    EXPECT_TRUE(lastDraw_);
    log_.shortOfMemory = false;
    EXPECT_EQ(Paint(view, true), QColor(Qt::magenta));
  }
}

// Making the device makes no texture of the picture; plain paints make
// none either, and the first device frame makes the one it draws.
TEST_F(ImageDXViewTest, TheDeviceIsMadeWithoutATextureOfThePicture) {
  CImageDXView view(Factories());
  ASSERT_TRUE(view.Load(file_.wstring(), 0));
  Paint(view, false);
  ASSERT_TRUE(view.EnsureDevice());
  EXPECT_EQ(log_.made, 1);
  EXPECT_EQ(log_.texturesMade, 0);
  EXPECT_TRUE(view.IsDeviceReady());
  EXPECT_EQ(Paint(view, false), QColor(Qt::red));
  EXPECT_EQ(log_.texturesMade, 0);
  EXPECT_EQ(Paint(view, true), QColor(Qt::magenta));
  EXPECT_EQ(log_.texturesMade, 1);
  EXPECT_EQ(log_.made, 1);
}

TEST_F(ImageDXViewTest, BackgroundChangeBuildsNoTexture) {
  CImageDXView view(Factories());
  ASSERT_TRUE(view.Load(file_.wstring(), 0));
  ASSERT_TRUE(view.EnsureDevice());
  Paint(view, true);
  Paint(view, true);
  ASSERT_EQ(log_.texturesMade, 1);
  view.SetBackgroundColor(RGB(0, 255, 0));
  EXPECT_EQ(log_.texturesMade, 1);
  EXPECT_EQ(view.TextureCount(), 1u);
}

TEST_F(ImageDXViewTest, FallsBackToTheSecondDecoderAndKeepsNoneWhenBothFail) {
  CImageDXView view(Factories());
  const auto junk = dir_.WriteFile("junk.png", "not a picture");
  EXPECT_FALSE(view.Load(junk.wstring(), 0));
  EXPECT_EQ(view.Decoder(), nullptr);
  EXPECT_FALSE(Paint(view, true) == QColor(Qt::red));
  EXPECT_FALSE(lastDraw_);
  EXPECT_FALSE(view.RotateLeft());  // nothing turned, nothing to claim
}

// The textures are rebuilt only after a real turn, and a refused turn is
// not reported as done (a header-only picture has no pixels to turn).
TEST_F(ImageDXViewTest, ARotationTheDecoderRefusesIsNoSuccess) {
  CImageDXView view(Factories());
  ASSERT_TRUE(view.Load(file_.wstring(), FIF_LOAD_NOPIXELS));
  EXPECT_FALSE(view.RotateRight());
  ASSERT_TRUE(view.Load(file_.wstring(), 0));
  EXPECT_TRUE(view.RotateRight());
  EXPECT_EQ(view.GetRotationFailure(), ImageFailure::kNone);
}

TEST_F(ImageDXViewTest, WithoutAnyDevicePaintsWithGdi) {
  CImageDXView view(std::vector<RenderDeviceFactory>{});
  ASSERT_TRUE(view.Load(file_.wstring(), 0));
  Paint(view, true);
  EXPECT_EQ(Paint(view, true), QColor(Qt::red));
  EXPECT_FALSE(view.IsDeviceReady());
}

// Through the facade: the first zoom of a picture animates tick by tick
// whether the device is there or not yet, and lands on the same pixels.
TEST_F(ImageDXViewTest, TheFirstZoomAnimatesWithoutTheDeviceAndLandsAlike) {
  const auto gradient = dir_.path() / "gradient.png";
  ASSERT_TRUE(lumo::test::SaveAndUnload(
      FIF_PNG,
      lumo::test::MakePicture(48, 32, 24,
                              [](int x, int y) { return QColor(x * 5, y * 7, (x * y) % 256); }),
      gradient));
  QWidget window;
  window.resize(96, 96);
  const HWND hwnd = RegisterWindow(&window);
  const RECT client{0, 0, 96, 96};

  struct Zoom {
    int ticks = 0;
    int presents = 0;
    int madeWhileAnimating = 0;
    QImage landed;
  };
  auto zoomIn = [&](bool deviceFirst) {
    SetProcessRenderDevice(nullptr);
    log_ = {};
    Zoom out;
    CImageView view(RGB(0, 0, 255), [this](ImageObjectRole role) -> IImageViewImpl* {
      if (role != ImageObjectRole::kForHostWindow) return nullptr;
      return new CImageDXView(Factories());
    });
    view.SetHostWindow(hwnd);
    EXPECT_TRUE(view.Load(gradient.wstring(), 0));
    view.SetZoom(1.0);
    auto paint = [&] {
      QImage frame(96, 96, QImage::Format_ARGB32_Premultiplied);
      frame.fill(Qt::black);
      {
        CDeviceContext dc(frame);
        const POINT origin{8, 8};
        EXPECT_TRUE(view.Paint(&dc, nullptr, &client, &origin, 0));
      }
      return frame;
    };
    paint();
    if (deviceFirst) {
      EXPECT_TRUE(view.EnsureDevice());
    }
    EXPECT_TRUE(view.ZoomIn(nullptr, 0, nullptr, nullptr));
    while (view.AnimateZoomStep(0, true, false, nullptr, nullptr) && out.ticks < 100) {
      ++out.ticks;
      paint();
      RunQueued();
    }
    out.presents = log_.presents;
    out.madeWhileAnimating = log_.made;
    // The settled frame, once the pre-scaler has its copies for the level.
    for (int i = 0; i < 500 && !ImageRescaleLoader::Instance().PendingLevels().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    out.landed = paint();
    RunQueued();
    return out;
  };

  const Zoom with = zoomIn(true);
  const Zoom without = zoomIn(false);
  EXPECT_EQ(with.ticks, 10);
  EXPECT_EQ(without.ticks, with.ticks);
  EXPECT_EQ(with.presents, with.ticks);
  EXPECT_EQ(without.presents, 0);
  EXPECT_EQ(without.madeWhileAnimating, 0);
  EXPECT_EQ(log_.made, 1);  // made after the settled frame
  EXPECT_NE(ProcessRenderDevice(), nullptr);
  EXPECT_TRUE(without.landed == with.landed);
  UnregisterWindow(hwnd);
}

}  // namespace
}  // namespace LM
