#include "render/image_dx_view.h"

#include <FreeImage.h>

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/dxrender/render_device.h"
#include "render/dxrender/software_texture.h"
#include "render/render_device.h"
#include "render/tests/picture_fixtures.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

struct FakeDeviceLog {
  int made = 0;
  int destroyed = 0;
  int presents = 0;
  int texturesMade = 0;
  bool failNextPresent = false;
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
  bool BeginFrame(COLORREF) override { return alive_; }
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
  LMTexture* CreateTexture(int width, int height, TextureFillProc fill, void* context) override {
    if (!alive_) return nullptr;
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

class ImageDXViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "render_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  }
  void SetUp() override {
    SetProcessRenderDevice(nullptr);
    file_ = dir_.path() / "red.png";
    ASSERT_TRUE(lumo::test::SaveAndUnload(
        FIF_PNG, lumo::test::MakePicture(8, 8, 24, [](int, int) { return QColor(Qt::red); }),
        file_));
  }
  void TearDown() override { SetProcessRenderDevice(nullptr); }

  std::vector<RenderDeviceFactory> Factories() {
    return {[this](HWND) -> IRenderDevice* {
      ++log_.made;
      return new FakeDevice(&log_);
    }};
  }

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

TEST_F(ImageDXViewTest, FailedPresentGivesTheDeviceUpAndTheNextPaintMakesANewOne) {
  CImageDXView view(Factories());
  ASSERT_TRUE(view.Load(file_.wstring(), 0));

  EXPECT_EQ(Paint(view, true), QColor(Qt::red));  // the first paint: GDI, no device
  EXPECT_EQ(log_.made, 0);

  log_.failNextPresent = true;
  EXPECT_EQ(Paint(view, true), QColor(Qt::red));  // present failed: painted by GDI
  EXPECT_TRUE(lastDraw_);
  EXPECT_EQ(log_.made, 1);
  EXPECT_EQ(log_.destroyed, 1);
  EXPECT_EQ(ProcessRenderDevice(), nullptr);

  EXPECT_EQ(Paint(view, true), QColor(Qt::magenta));  // a new device presents
  EXPECT_EQ(log_.made, 2);
  EXPECT_EQ(log_.texturesMade, 2);  // the old device's texture was not reused
  EXPECT_EQ(Paint(view, false), QColor(Qt::red));  // not animating: GDI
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

}  // namespace
}  // namespace LM
