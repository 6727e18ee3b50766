// Animated WebP and PNG files on the viewer's decoding road: every frame is
// drawn on the file's canvas at its offset, over what is there or in place
// of its rectangle, and its rectangle is cleared or restored after it where
// the file asks, as each format says; stepping back shows the same frames.
// A file past the size read into memory is read from the file by the same
// readers.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImageWriter>

#include <memory>
#include <string>
#include <vector>

#include <FreeImagePlus.h>
#include <zlib.h>

#include "platform/soui/tests/apng_writer.h"
#include "render/views/image_dx_view.h"
#include "render/views/image_gdi_view.h"
#include "render/tests/qt_app_fixture.h"
#include "render/tests/webp_encoder.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

namespace animation_canvas {
namespace {

constexpr QRgb kRed = 0xFFE01010, kGreen = 0xFF10C010, kBlue = 0xFF1010E0, kYellow = 0xFFE0E010;
constexpr QRgb kClear = 0;

class AnimationCanvas : public render_test::GuiAppTest {
 protected:
  lumo::test::ScopedTempDir dir_;
};

// The shown frame's pixel, top row first; a clear pixel reads as 0.
QRgb ShownAt(LM::IImageViewImpl& view, int x, int y) {
  std::unique_ptr<fipImage> shown(view.CloneImage());
  if (!shown || !shown->isValid()) return 0xDEADBEEF;
  RGBQUAD q{};
  shown->getPixelColor(static_cast<unsigned>(x), shown->getHeight() - 1 - static_cast<unsigned>(y), &q);
  return q.rgbReserved == 0 ? kClear : qRgba(q.rgbRed, q.rgbGreen, q.rgbBlue, q.rgbReserved);
}

// Bytes a reader skips that take a file past the size read into memory.
constexpr std::size_t kPastMemory = LM::kMaxMemoryDecodeBytes + 1024;

std::string LittleEndian32(std::size_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::string BigEndian32(std::uint32_t value) {
  std::string out;
  for (int i = 3; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// An unknown chunk before the first frame, the container's size made right.
std::string WebpPastMemory(std::string bytes) {
  bytes.insert(bytes.find("ANMF"), "JUNK" + LittleEndian32(kPastMemory) + std::string(kPastMemory, '\0'));
  bytes.replace(4, 4, LittleEndian32(bytes.size() - 8));
  return bytes;
}

// An unknown ancillary chunk before the end, its CRC right.
std::string ApngPastMemory(std::string bytes) {
  std::string chunk = "laRg" + std::string(kPastMemory, '\0');
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
  chunk = BigEndian32(static_cast<std::uint32_t>(kPastMemory)) + chunk + BigEndian32(static_cast<std::uint32_t>(crc));
  bytes.insert(bytes.rfind("IEND") - 4, chunk);
  return bytes;
}

struct Probe {
  int frame;
  int x;
  int y;
  QRgb colour;
};

// Opens the file as the viewer does and checks the frames, in the order
// given, at their canvas size.
void ExpectFrames(const std::filesystem::path& path, QSize canvas, int count, const std::vector<Probe>& probes) {
  LM::CImageDXView device(std::vector<LM::RenderDeviceFactory>{});
  ASSERT_TRUE(device.Load(path.wstring(), 6)) << static_cast<int>(device.GetLoadFailure());
  LM::IImageViewImpl* view = device.Decoder();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->IsAnimated());
  ASSERT_EQ(view->GetFrameCount(), count);
  EXPECT_EQ(view->GetWidth(), canvas.width());
  EXPECT_EQ(view->GetHeight(), canvas.height());
  for (const Probe& probe : probes) {
    ASSERT_TRUE(view->SelectFrame(probe.frame)) << probe.frame;
    EXPECT_EQ(ShownAt(*view, probe.x, probe.y), probe.colour)
        << "frame " << probe.frame << " at " << probe.x << "," << probe.y;
  }
}

TEST_F(AnimationCanvas, WebpFramesFollowTheirOffsetsBlendingAndDisposal) {
  if (!QImageWriter::supportedImageFormats().contains("webp")) {
    lumo::test::FailInCi("qt6-image-formats-plugins gives no webp plug-in");
    GTEST_SKIP() << "no webp image plug-in";
  }
  using lumo::test::WebpFrame;
  const auto quadrant = [](int left, int top, QRgb colour) {
    WebpFrame frame;
    frame.left = left;
    frame.top = top;
    frame.width = frame.height = 20;
    frame.colour = colour;
    return frame;
  };
  std::vector<WebpFrame> frames = {quadrant(0, 0, kRed), quadrant(20, 0, kGreen), quadrant(0, 20, kBlue),
                                   quadrant(20, 20, kYellow), quadrant(0, 0, kClear), quadrant(0, 0, kClear)};
  frames[1].dispose = true;  // an opaque frame cleared after it
  frames[4].width = frames[4].height = frames[5].width = frames[5].height = 10;
  frames[5].blend = false;  // a clear frame that replaces its rectangle
  const std::string bytes = lumo::test::EncodeAnimatedWebp(40, 40, frames);
  ASSERT_FALSE(bytes.empty());
  for (const std::string& file : {bytes, WebpPastMemory(bytes)}) {
    SCOPED_TRACE(file.size());
    ExpectFrames(dir_.WriteFile("quadrants.webp", file), QSize(40, 40), 6,
                 {{0, 5, 5, kRed},      {0, 30, 10, kClear}, {0, 10, 30, kClear}, {1, 5, 5, kRed},
                  {1, 30, 10, kGreen},  {2, 30, 10, kClear}, {2, 10, 30, kBlue},  {3, 30, 30, kYellow},
                  {3, 30, 10, kClear},  {4, 5, 5, kRed},     {5, 5, 5, kClear},   {5, 15, 15, kRed},
                  {5, 30, 30, kYellow}, {1, 30, 10, kGreen}, {1, 10, 30, kClear}, {0, 30, 10, kClear}});
  }
}

TEST_F(AnimationCanvas, ApngFramesFollowTheirOffsetsBlendingAndDisposal) {
  namespace apng = SOUI::apng_writer;
  const auto filled = [](int side, QRgb colour) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(colour));
    return image;
  };
  const QByteArray bytes = apng::EncodeApng(
      QSize(40, 40), {apng::TestFrame(filled(40, kRed)),
                      apng::TestFrame(filled(20, kGreen), QPoint(20, 0), apng::kBackground),
                      apng::TestFrame(filled(20, kBlue), QPoint(0, 20), apng::kPrevious),
                      apng::TestFrame(filled(10, kClear), QPoint(0, 0), apng::kNone, apng::kOver)});
  for (const std::string& file : {bytes.toStdString(), ApngPastMemory(bytes.toStdString())}) {
    SCOPED_TRACE(file.size());
    ExpectFrames(dir_.WriteFile("quadrants.png", file), QSize(40, 40), 4,
                 {{0, 30, 10, kRed},   {0, 10, 30, kRed},   {1, 30, 10, kGreen}, {1, 5, 5, kRed},
                  {2, 30, 10, kClear}, {2, 10, 30, kBlue},  {3, 10, 30, kRed},   {3, 5, 5, kRed},
                  {3, 30, 10, kClear}, {1, 30, 10, kGreen}, {0, 30, 10, kRed}});
  }
}

}  // namespace
}  // namespace animation_canvas
