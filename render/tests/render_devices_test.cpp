#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "platform/win/ui/window_api.h"
#include "platform/win/ui/device_context.h"
#include "render/dxrender/opengl_context.h"
#include "render/dxrender/opengl_device.h"
#include "render/dxrender/software_device.h"
#include "render/views/render_device.h"
#include "render/tests/qt_app_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/test_skip.h"
#include "tests/support/xvfb_server.h"

namespace LM {
namespace {

// The OpenGL device needs a real X server: the file runs on an Xvfb of its
// own, where Mesa's software GL gives the context; without Xvfb it runs
// offscreen and the OpenGL cases skip.
class RenderDevicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (lumo::test::OnPath("Xvfb") && !lumo::test::UseOwnXServer(&xserver_error_))
      xserver_error_ = "Xvfb did not start: " + xserver_error_;
    render_test::EnsureWidgetsApp();
    // The OpenGL device's cases run on Mesa's software GL, which the viewer
    // itself never takes (see SoftwareGlMakesNoContext).
    COpenGLContext::AllowSoftwareRasteriser(true);
  }
  void SetUp() override {
    window_.resize(40, 20);
    hwnd_ = RegisterWindow(&window_);
  }

  // The OpenGL device on this window, or null with the reason the case
  // skips (a failure in CI, where the installer provides Xvfb and Mesa).
  std::unique_ptr<IRenderDevice> OpenGLDevice(std::string* skip) {
    if (lumo::test::ToolMissing("Xvfb")) {
      *skip = "needs Xvfb, where Mesa's software GL gives the OpenGL context";
      return nullptr;
    }
    EXPECT_EQ(xserver_error_, "");
    std::unique_ptr<IRenderDevice> device(CreateOpenGLDevice(hwnd_));
    if (!device) {
      *skip = "no OpenGL context under Xvfb (Mesa's software GL: libgl1-mesa-dri, libglx-mesa0)";
      lumo::test::FailInCi(*skip);
    }
    return device;
  }

  static inline std::string xserver_error_;
  QWidget window_;
  HWND hwnd_ = nullptr;
};

// A 2x2 picture: red, green on top; blue, white below.
void FillQuarters(HDC dc, const RECT* content, const RECT*, void*) {
  const QRect r = ToQRect(*content);
  const int w = r.width() / 2, h = r.height() / 2;
  dc->Painter().fillRect(0, 0, w, h, Qt::red);
  dc->Painter().fillRect(w, 0, r.width() - w, h, Qt::green);
  dc->Painter().fillRect(0, h, w, r.height() - h, Qt::blue);
  dc->Painter().fillRect(w, h, r.width() - w, r.height() - h, Qt::white);
}

// Draws the 2x2 texture stretched over (10, 0)-(30, 20) of a 40x20 window on
// black and checks what reached the window.
void ExpectKnownStretch(IRenderDevice& device, const QImage& onWindow) {
  ASSERT_FALSE(onWindow.isNull());
  EXPECT_EQ(onWindow.pixelColor(2, 10), QColor(Qt::black));
  EXPECT_EQ(onWindow.pixelColor(37, 10), QColor(Qt::black));
  EXPECT_EQ(onWindow.pixelColor(11, 1), QColor(Qt::red));
  EXPECT_EQ(onWindow.pixelColor(28, 1), QColor(Qt::green));
  EXPECT_EQ(onWindow.pixelColor(11, 18), QColor(Qt::blue));
  EXPECT_EQ(onWindow.pixelColor(28, 18), QColor(Qt::white));
  // Smooth filtering: the middle of the quad mixes the four colours.
  const QColor middle = onWindow.pixelColor(20, 10);
  EXPECT_GT(middle.red(), 40);
  EXPECT_GT(middle.green(), 40);
  EXPECT_GT(middle.blue(), 40);
  (void)device;
}

QImage DrawStretch(IRenderDevice& device) {
  std::unique_ptr<LMTexture> texture(device.CreateTexture(2, 2, FillQuarters, nullptr));
  if (!texture) return {};
  const RECT dst{10, 0, 30, 20};
  const RECT src{0, 0, 2, 2};
  QImage window(40, 20, QImage::Format_ARGB32_Premultiplied);
  window.fill(Qt::magenta);
  CDeviceContext dc(window);
  if (!device.BeginFrame(RGB(0, 0, 0)) || !device.SetTexture(0, texture.get()) ||
      !device.DrawTexture(texture.get(), &dst, &src, nullptr, false) || !device.EndScene() ||
      !device.Present(&dc)) {
    return {};
  }
  return window;
}

TEST_F(RenderDevicesTest, SoftwareDeviceDrawsAKnownStretch) {
  std::unique_ptr<IRenderDevice> device(CreateSoftwareDevice(hwnd_));
  ASSERT_NE(device, nullptr);
  ExpectKnownStretch(*device, DrawStretch(*device));
}

TEST_F(RenderDevicesTest, SoftwareDeviceNeedsALiveWindow) {
  EXPECT_EQ(CreateSoftwareDevice(nullptr), nullptr);
  QObject notAWindow;
  EXPECT_EQ(CreateSoftwareDevice(RegisterWindow(&notAWindow)), nullptr);
}

TEST_F(RenderDevicesTest, TexturesOfAnotherDeviceAreNeverDrawn) {
  std::unique_ptr<IRenderDevice> first(CreateSoftwareDevice(hwnd_));
  std::unique_ptr<IRenderDevice> second(CreateSoftwareDevice(hwnd_));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  std::unique_ptr<LMTexture> stale(first->CreateTexture(2, 2, FillQuarters, nullptr));
  ASSERT_NE(stale, nullptr);
  const RECT rc{0, 0, 2, 2};
  ASSERT_TRUE(second->BeginFrame(RGB(0, 0, 0)));
  EXPECT_FALSE(second->SetTexture(0, stale.get()));
  EXPECT_FALSE(second->DrawTexture(stale.get(), &rc, &rc, nullptr, false));
  first->Destroy();
  EXPECT_FALSE(first->BeginFrame(RGB(0, 0, 0)));
  EXPECT_EQ(first->CreateTexture(2, 2, FillQuarters, nullptr), nullptr);
}

TEST_F(RenderDevicesTest, StageBindingsAreDroppedByAReset) {
  std::unique_ptr<IRenderDevice> device(CreateSoftwareDevice(hwnd_));
  std::unique_ptr<LMTexture> texture(device->CreateTexture(2, 2, FillQuarters, nullptr));
  ASSERT_TRUE(device->SetTexture(0, texture.get()));
  EXPECT_TRUE(device->SetTexture(0, texture.get()));
  EXPECT_FALSE(device->WasReset());
  ASSERT_TRUE(device->Reset());
  EXPECT_TRUE(device->WasReset());
  // A window with no area, or with one side of none, keeps the last size.
  for (const QSize empty : {QSize(0, 0), QSize(0, 20), QSize(40, 0)}) {
    window_.resize(empty);
    device->UpdateBackBufferSize();
    EXPECT_TRUE(device->BeginFrame(RGB(1, 2, 3)));
    EXPECT_EQ(static_cast<CSoftwareDevice&>(*device).BackBuffer().size(), QSize(40, 20)) << empty.width() << "x" << empty.height();
  }
}

TEST_F(RenderDevicesTest, ChainFallsBackWhenOpenGLCannotBeHad) {
  std::unique_ptr<IRenderDevice> device(CreateRenderDevice(hwnd_));
  ASSERT_NE(device, nullptr);
  std::unique_ptr<IRenderDevice> gl(CreateOpenGLDevice(hwnd_));
  EXPECT_EQ(device->GetKind(), gl ? kRenderDeviceOpenGL : kRenderDeviceSoftware);
  EXPECT_EQ(CreateRenderDevice(nullptr), nullptr);
}

TEST_F(RenderDevicesTest, OpenGLDeviceDrawsAKnownStretch) {
  std::string skip;
  std::unique_ptr<IRenderDevice> device = OpenGLDevice(&skip);
  if (!device) GTEST_SKIP() << skip;
  const SIZE max = device->GetMaxTextureSize();
  EXPECT_GE(max.cx, 64);
  ExpectKnownStretch(*device, DrawStretch(*device));
}

// A DIB of 3 x 2 pixels, 24 bits, bottom-up, rows padded to 12 bytes:
// black, white, red on top; green, near-black (1, 1, 1), blue below.
struct Dib24 {
  BITMAPINFO info{};
  std::uint8_t bits[24] = {
      0, 255, 0, 1, 1, 1, 255, 0, 0, 0xAA, 0xAA, 0xAA,  // bottom row, then padding
      0, 0, 0, 255, 255, 255, 0, 0, 255, 0xAA, 0xAA, 0xAA,
  };
  Dib24() {
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
  }
};

// The texture drawn 1:1 over a magenta back buffer with blending: what is
// transparent shows magenta.
QImage DrawOverMagenta(IRenderDevice& device, LMTexture* texture) {
  const SIZE size = *texture->GetImageSize();
  const RECT rc{0, 0, size.cx, size.cy};
  QImage window(40, 20, QImage::Format_ARGB32_Premultiplied);
  CDeviceContext dc(window);
  if (!device.BeginFrame(RGB(255, 0, 255)) || !device.EnableAlphaBlend(true) ||
      !device.SetTexture(0, texture) || !device.DrawTexture(texture, &rc, &rc, nullptr, false) ||
      !device.EndScene() || !device.Present(&dc)) {
    return {};
  }
  return window;
}

// Black and white are keyed out, every other colour (near-black too) is
// opaque; a device that needs power-of-two sides stretches the DIB over
// the whole texture.
void ExpectKeyedDib(IRenderDevice& device) {
  Dib24 dib;
  std::unique_ptr<LMTexture> texture(device.CreateTextureFromDIB(&dib.info, dib.bits));
  ASSERT_NE(texture, nullptr);
  const SIZE size = *texture->GetImageSize();
  EXPECT_EQ(size.cx, texture->GetTextureSize()->cx) << "the DIB covers the whole texture";
  EXPECT_EQ(size.cy, texture->GetTextureSize()->cy);
  const QImage shown = DrawOverMagenta(device, texture.get());
  ASSERT_FALSE(shown.isNull());
  const QColor magenta(255, 0, 255);
  const QColor expected[2][3] = {{magenta, magenta, QColor(255, 0, 0)},
                                 {QColor(0, 255, 0), QColor(1, 1, 1), QColor(0, 0, 255)}};
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x)
      EXPECT_EQ(shown.pixelColor(x, y), expected[y * 2 / size.cy][x * 3 / size.cx]) << x << "," << y;
}

TEST_F(RenderDevicesTest, DibTexturesKeyOutBlackAndWhiteOnBothDevices) {
  std::unique_ptr<IRenderDevice> software(CreateSoftwareDevice(hwnd_));
  ASSERT_NE(software, nullptr);
  ExpectKeyedDib(*software);
  std::string skip;
  std::unique_ptr<IRenderDevice> gl = OpenGLDevice(&skip);
  if (!gl) GTEST_SKIP() << "the software device passed; " << skip;
  ExpectKeyedDib(*gl);
}

TEST_F(RenderDevicesTest, DibTexturesReadTopDownPalettesAndRefuseWhatTheyCannot) {
  std::unique_ptr<IRenderDevice> device(CreateSoftwareDevice(hwnd_));
  ASSERT_NE(device, nullptr);
  // 4-bit, top-down, two palette entries used: 0 red, 1 white; index 5 is
  // past the table and reads as black.
  struct {
    BITMAPINFO info{};
    RGBQUAD second{255, 255, 255, 0};
  } paletted;
  paletted.info.bmiHeader.biWidth = 3;
  paletted.info.bmiHeader.biHeight = -1;
  paletted.info.bmiHeader.biBitCount = 4;
  paletted.info.bmiHeader.biClrUsed = 2;
  paletted.info.bmiColors[0] = RGBQUAD{0, 0, 255, 0};
  const std::uint8_t row[4] = {0x01, 0x50, 0, 0};
  std::unique_ptr<LMTexture> texture(device->CreateTextureFromDIB(&paletted.info, row));
  ASSERT_NE(texture, nullptr);
  const QImage shown = DrawOverMagenta(*device, texture.get());
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(shown.pixelColor(1, 0), QColor(255, 0, 255)) << "white";
  EXPECT_EQ(shown.pixelColor(2, 0), QColor(255, 0, 255)) << "past the table: black";

  Dib24 dib;
  EXPECT_EQ(device->CreateTextureFromDIB(nullptr, dib.bits), nullptr);
  EXPECT_EQ(device->CreateTextureFromDIB(&dib.info, nullptr), nullptr);
  for (auto spoil : std::initializer_list<void (*)(BITMAPINFOHEADER&)>{
           [](BITMAPINFOHEADER& h) { h.biCompression = 1; },
           [](BITMAPINFOHEADER& h) { h.biBitCount = 16; },
           [](BITMAPINFOHEADER& h) { h.biWidth = 0; },
           [](BITMAPINFOHEADER& h) { h.biWidth = -3; },
           [](BITMAPINFOHEADER& h) { h.biHeight = 0; },
           [](BITMAPINFOHEADER& h) { h.biWidth = 0x7FFFFFFF; }}) {
    Dib24 bad;
    spoil(bad.info.bmiHeader);
    EXPECT_EQ(device->CreateTextureFromDIB(&bad.info, bad.bits), nullptr);
  }
  device->Destroy();
  EXPECT_EQ(device->CreateTextureFromDIB(&dib.info, dib.bits), nullptr);
}

// The context is made ahead on a thread of its own (a software rasteriser
// holds its thread for up to a second making one), then taken by the next
// device on the UI thread, which draws with it: made current on another
// thread than the one that made it, with the program built there. A device
// made after that makes a context of its own.
TEST_F(RenderDevicesTest, TheContextMadeAheadServesTheNextOpenGLDevice) {
  if (lumo::test::ToolMissing("Xvfb")) GTEST_SKIP() << "needs Xvfb for an OpenGL context";
  COpenGLContext::PrepareAhead();
  bool waited = false;
  COpenGLContext::WhenPrepared([&] { waited = true; });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!waited && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(waited) << "the context made ahead never arrived";
  EXPECT_FALSE(COpenGLContext::Preparing());
  if (!COpenGLContext::ReadyAhead()) {
    const std::string skip = "no OpenGL context made ahead (EGL's surfaceless display, Mesa)";
    lumo::test::FailInCi(skip);
    GTEST_SKIP() << skip;
  }
  std::string skip;
  std::unique_ptr<IRenderDevice> device = OpenGLDevice(&skip);
  ASSERT_NE(device, nullptr) << skip;
  EXPECT_FALSE(COpenGLContext::ReadyAhead()) << "the device took the context made ahead";
  ExpectKnownStretch(*device, DrawStretch(*device));
  ExpectKeyedDib(*device);
  std::unique_ptr<IRenderDevice> second = OpenGLDevice(&skip);
  ASSERT_NE(second, nullptr) << skip;
  ExpectKnownStretch(*second, DrawStretch(*second));
}

// Where OpenGL is drawn by the processor (Mesa's llvmpipe, as under Xvfb
// here) a context costs tens of megabytes and a dozen threads and draws a
// zoom no faster than the plain paint: none is made, neither ahead of the
// first zoom nor for a device, and the device list goes on past it.
TEST_F(RenderDevicesTest, SoftwareGlMakesNoContext) {
  if (lumo::test::ToolMissing("Xvfb")) GTEST_SKIP() << "needs Xvfb, where Mesa's software GL runs";
  // What earlier cases made goes first: this case starts as a viewer does.
  COpenGLContext::EndAll();
  COpenGLContext::AllowSoftwareRasteriser(false);
  struct AllowAgain {
    ~AllowAgain() {
      COpenGLContext::EndAll();
      COpenGLContext::AllowSoftwareRasteriser(true);
    }
  } allowAgain;
  if (!COpenGLContext::SoftwareRasteriser()) GTEST_SKIP() << "OpenGL is drawn by graphics hardware here";
  COpenGLContext::PrepareAhead();
  EXPECT_FALSE(COpenGLContext::Preparing()) << "a context is being made ahead";
  EXPECT_FALSE(COpenGLContext::ReadyAhead());
  EXPECT_EQ(std::unique_ptr<IRenderDevice>(CreateOpenGLDevice(hwnd_)), nullptr);
  std::unique_ptr<IRenderDevice> device(CreateRenderDevice(hwnd_));
  if (device) {
    EXPECT_NE(device->GetKind(), kRenderDeviceOpenGL);
  }
}

}  // namespace
}  // namespace LM
