// A picture file far larger than its declared size could make it (a valid
// header, then gigabytes of nothing) is refused by every decoder before it
// reads on, with its reason; a reader that walks a file is cut off at its
// budget.

#include <FreeImage.h>
#include <fcntl.h>
#include <unistd.h>

#include <QBuffer>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "render/decode_budget.h"
#include "render/image_dx_view.h"
#include "render/image_free_view.h"
#include "render/image_gdi_view.h"
#include "render/tests/gif_encoder.h"
#include "render/tests/jpeg_fixtures.h"
#include "render/tests/picture_fixtures.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

constexpr std::uint64_t kSparseBytes = std::uint64_t{8} << 30;

// The bytes, then zeros up to `size` without using the disk for them.
std::filesystem::path WriteSparse(const std::filesystem::path& path, const std::string& head,
                                  std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
  return path;
}

std::string SmallGif() {
  lumo::test::GifAnimation gif;
  gif.width = gif.height = 16;
  gif.global = {0, 0, 0, 255, 0, 0};
  gif.images.push_back(lumo::test::Solid(0, 0, 16, 16, 1));
  return lumo::test::EncodeGif(gif);
}

// The screen of a 16 x 16 GIF with a two-colour table, and nothing after.
std::string GifHeaderOnly() {
  const std::string gif = SmallGif();
  return gif.substr(0, 13 + 6);
}

// A whole 16 x 16 JPEG but its end marker: a reader goes on looking for it.
std::string JpegWithoutEnd() {
  const std::string jpeg = lumo::test::EncodeJpeg(
      lumo::test::MakePicture(16, 16, 24, lumo::test::Distinct), JPEG_QUALITYNORMAL);
  return jpeg.substr(0, jpeg.size() - 2);
}

// A whole 16 x 16 PNG but its end chunk.
std::string PngWithoutEnd() {
  FIBITMAP* dib = lumo::test::MakePicture(16, 16, 24, lumo::test::Distinct);
  FIMEMORY* memory = FreeImage_OpenMemory();
  FreeImage_SaveToMemory(FIF_PNG, dib, memory, 0);
  BYTE* data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(memory, &data, &size);
  std::string png(reinterpret_cast<const char*>(data), size - 12);
  FreeImage_CloseMemory(memory);
  FreeImage_Unload(dib);
  return png;
}

struct Decoder {
  const char* name;
  std::function<bool(const std::wstring&, ImageFailure*)> load;
};

template <class View>
Decoder Make(const char* name) {
  return {name, [](const std::wstring& path, ImageFailure* failure) {
            View view;
            const bool loaded = view.Load(path, 0);
            *failure = view.GetLoadFailure();
            return loaded;
          }};
}

class DecodeBudgetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "render_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  }
  const std::vector<Decoder> decoders_ = {Make<CImageFreeView>("FreeImage decoder"),
                                          Make<CImageGDIView>("fallback decoder"),
                                          Make<CImageDXView>("device image")};
  lumo::test::ScopedTempDir dir_;
};

TEST_F(DecodeBudgetTest, MostlyNothingIsRefusedAsDamagedByEveryDecoder) {
  const struct {
    const char* name;
    std::string head;
  } cases[] = {{"gif.gif", GifHeaderOnly()},
               {"jpeg.jpg", JpegWithoutEnd()},
               {"png.png", PngWithoutEnd()}};
  for (const auto& c : cases) {
    const auto path = WriteSparse(dir_.path() / c.name, c.head, kSparseBytes);
    base::RegularFile file = base::RegularFile::Open(path.string());
    ASSERT_TRUE(file.IsValid());
    const PictureSource source = PictureSource::Opened(file, path.string());
    EXPECT_EQ(CheckFileBudget(IdentifyPicture(source), source), ImageFailure::kDamaged) << c.name;
    for (const Decoder& decoder : decoders_) {
      SCOPED_TRACE(std::string(c.name) + ", " + decoder.name);
      ImageFailure failure = ImageFailure::kNone;
      EXPECT_FALSE(decoder.load(path.wstring(), &failure));
      EXPECT_EQ(failure, ImageFailure::kDamaged);
    }
  }
}

// Room beyond the pixels stays for metadata and trailing bytes: a picture
// within it opens with every decoder.
TEST_F(DecodeBudgetTest, APictureWithinItsBudgetOpens) {
  const auto path = WriteSparse(dir_.path() / "padded.gif", SmallGif(), kFileSlackBytes - 4096);
  for (const Decoder& decoder : decoders_) {
    SCOPED_TRACE(decoder.name);
    ImageFailure failure = ImageFailure::kDamaged;
    EXPECT_TRUE(decoder.load(path.wstring(), &failure)) << ImageFailureLogText(failure);
  }
  // Just past it, the screen of 16 x 16 cannot account for the rest.
  const DeclaredExtent screen = *GifScreenExtent(PictureSource::Memory(SmallGif().data(), 19));
  EXPECT_EQ(screen.largestFrame, 256u);
  const std::uint64_t budget = PlausibleFileBytes(FIF_GIF, screen);
  EXPECT_GT(budget, kFileSlackBytes);
  EXPECT_LT(budget, kFileSlackBytes + (std::uint64_t{8} << 20));
}

// A screen of no pixels tells nothing: no budget, no refusal.
TEST_F(DecodeBudgetTest, AGifScreenWithoutPixelsSetsNoBudget) {
  std::string header = GifHeaderOnly();
  header[6] = header[7] = 0;
  EXPECT_FALSE(GifScreenExtent(PictureSource::Memory(header.data(), header.size())));
  EXPECT_FALSE(GifScreenExtent(PictureSource::Memory("GIF89", 5)));
}

// Bytes read again after a seek back count too.
TEST_F(DecodeBudgetTest, TheBudgetedDeviceEndsAtItsBudget) {
  QByteArray bytes(100, 'x');
  QBuffer inner(&bytes);
  ASSERT_TRUE(inner.open(QIODevice::ReadOnly));
  CBudgetedDevice device(&inner, 150);
  EXPECT_EQ(device.read(100).size(), 100);
  EXPECT_FALSE(device.Exhausted());
  ASSERT_TRUE(device.seek(0));
  EXPECT_EQ(device.read(100).size(), 50);
  EXPECT_TRUE(device.Exhausted());
  EXPECT_TRUE(device.read(10).isEmpty());
}

}  // namespace
}  // namespace LM
