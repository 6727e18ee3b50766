#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "platform/win/ui/window_api.h"
#include "platform/win/ui/device_context.h"
#include "render/dxrender/opengl_device.h"
#include "render/dxrender/software_device.h"
#include "render/render_device.h"

namespace LM {
namespace {

class RenderDevicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "render_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    window_.resize(40, 20);
    hwnd_ = RegisterWindow(&window_);
  }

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
  window_.resize(0, 0);  // an empty window keeps the last size
  device->UpdateBackBufferSize();
  EXPECT_TRUE(device->BeginFrame(RGB(1, 2, 3)));
  EXPECT_EQ(static_cast<CSoftwareDevice&>(*device).BackBuffer().size(), QSize(40, 20));
}

TEST_F(RenderDevicesTest, ChainFallsBackWhenOpenGLCannotBeHad) {
  std::unique_ptr<IRenderDevice> device(CreateRenderDevice(hwnd_));
  ASSERT_NE(device, nullptr);
  std::unique_ptr<IRenderDevice> gl(CreateOpenGLDevice(hwnd_));
  EXPECT_EQ(device->GetKind(), gl ? kRenderDeviceOpenGL : kRenderDeviceSoftware);
  EXPECT_EQ(CreateRenderDevice(nullptr), nullptr);
}

TEST_F(RenderDevicesTest, OpenGLDeviceDrawsAKnownStretch) {
  std::unique_ptr<IRenderDevice> device(CreateOpenGLDevice(hwnd_));
  if (!device) GTEST_SKIP() << "no OpenGL context on this platform (run under Xvfb with Mesa)";
  const SIZE max = device->GetMaxTextureSize();
  EXPECT_GE(max.cx, 64);
  ExpectKnownStretch(*device, DrawStretch(*device));
}

}  // namespace
}  // namespace LM
