#include "render/isolated_decoder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "render/image_free_view.h"
#include "render/tests/picture_fixtures.h"

namespace {

namespace fs = std::filesystem;
using LM::ImageFailure;

class IsolatedDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / "isolated";
    fs::create_directories(folder_);
    LM::SetDecodeHelperProgram(LUMO_DECODE_HELPER);
  }
  void TearDown() override { LM::SetDecodeHelperProgram({}); }

  static int Open(const fs::path& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

  static LM::DecodeHelper Stub(std::chrono::milliseconds wall) {
    LM::DecodeHelper helper;
    helper.program = LUMO_DECODE_HELPER_STUB;
    helper.limits.wallTime = wall;
    helper.limits.cpuSeconds = 1;
    helper.limits.addressSpaceBytes = std::uint64_t{512} << 20;
    return helper;
  }

  fs::path folder_;
};

TEST_F(IsolatedDecoderTest, EverydayFormatsStayInProcessAndTheRestGoOut) {
  for (FREE_IMAGE_FORMAT fif : {FIF_JPEG, FIF_PNG, FIF_GIF, FIF_BMP, FIF_WEBP, FIF_TIFF, FIF_ICO}) {
    EXPECT_FALSE(LM::DecodesInHelper(fif)) << fif;
  }
  for (FREE_IMAGE_FORMAT fif : {FIF_JXR, FIF_J2K, FIF_JP2, FIF_EXR, FIF_RAW, FIF_PSD, FIF_HDR}) {
    EXPECT_TRUE(LM::DecodesInHelper(fif)) << fif;
  }
}

TEST_F(IsolatedDecoderTest, PicturesComeBackWithTheirPixelsAndSize) {
  const fs::path path = folder_ / "distinct.psd";
  ASSERT_TRUE(lumo::test::SaveAndUnload(FIF_PSD, lumo::test::MakePicture(5, 3, 24,
                                                                          lumo::test::Distinct),
                                        path));
  const int fd = Open(path);
  ASSERT_GE(fd, 0);
  LM::IsolatedDecode header = LM::DecodeInHelper(fd, FIF_PSD, true);
  ASSERT_EQ(header.failure, ImageFailure::kNone);
  EXPECT_EQ(header.width, 5u);
  EXPECT_EQ(header.height, 3u);
  EXPECT_EQ(header.bitmap, nullptr);

  LM::IsolatedDecode full = LM::DecodeInHelper(fd, FIF_PSD, false);
  ::close(fd);
  ASSERT_EQ(full.failure, ImageFailure::kNone);
  ASSERT_EQ(FreeImage_GetBPP(full.bitmap), 32u);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      RGBQUAD pixel{};
      ASSERT_TRUE(FreeImage_GetPixelColor(full.bitmap, x, 2 - y, &pixel));
      const QColor expected = lumo::test::Distinct(x, y);
      EXPECT_EQ(pixel.rgbRed, expected.red()) << x << "," << y;
      EXPECT_EQ(pixel.rgbGreen, expected.green()) << x << "," << y;
      EXPECT_EQ(pixel.rgbBlue, expected.blue()) << x << "," << y;
    }
  }
  FreeImage_Unload(full.bitmap);
}

// The damaged JPEG-XR file makes its library abort: here it only ends the
// helper, and the picture is reported as damaged.
TEST_F(IsolatedDecoderTest, ADecoderThatAbortsIsADamagedPicture) {
  const int fd = Open(lumo::test::DataFile("damaged_abort.jxr"));
  ASSERT_GE(fd, 0);
  for (bool headerOnly : {true, false}) {
    const LM::IsolatedDecode result = LM::DecodeInHelper(fd, FIF_JXR, headerOnly);
    EXPECT_EQ(result.bitmap, nullptr);
    EXPECT_EQ(result.failure, ImageFailure::kDecoderDied);
  }
  ::close(fd);
}

// Whatever the helper does (hang, spin, hoard memory, crash, or write a
// header that promises more than it wrote), the call returns within its
// bounds and names the picture's failure.
TEST_F(IsolatedDecoderTest, AMisbehavingHelperIsStoppedAndReported) {
  const int fd = Open(lumo::test::DataFile("damaged_abort.jxr"));
  ASSERT_GE(fd, 0);
  struct Case {
    const char* mode;
    ImageFailure expected;
  };
  for (const Case& c : {Case{"sleep", ImageFailure::kDecoderDied},
                        Case{"spin", ImageFailure::kDecoderDied},
                        Case{"allocate", ImageFailure::kDecoderDied},
                        Case{"crash", ImageFailure::kDecoderDied},
                        Case{"lie", ImageFailure::kDamaged}}) {
    const fs::path wrapper = folder_ / (std::string(c.mode) + ".sh");
    {
      std::ofstream out(wrapper);
      out << "#!/bin/sh\nexec '" << LUMO_DECODE_HELPER_STUB << "' " << c.mode << " \"$@\"\n";
    }
    fs::permissions(wrapper, fs::perms::owner_all);
    LM::DecodeHelper helper = Stub(std::chrono::seconds(3));
    helper.program = wrapper.string();
    const auto started = std::chrono::steady_clock::now();
    const LM::IsolatedDecode result = LM::DecodeInHelper(fd, FIF_JXR, false, helper);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.mode;
    EXPECT_EQ(result.bitmap, nullptr) << c.mode;
    EXPECT_EQ(result.failure, c.expected) << c.mode;
  }
  ::close(fd);
}

TEST_F(IsolatedDecoderTest, AMissingHelperIsAFailureNotAHang) {
  const int fd = Open(lumo::test::DataFile("damaged_abort.jxr"));
  ASSERT_GE(fd, 0);
  LM::DecodeHelper helper = Stub(std::chrono::seconds(1));
  helper.program = (folder_ / "no-such-helper").string();
  EXPECT_EQ(LM::DecodeInHelper(fd, FIF_JXR, false, helper).failure, ImageFailure::kDecoderDied);
  ::close(fd);
}

// The viewer's own decoder sends such pictures to the helper whatever their
// name says: the damaged JPEG-XR file, under its own name and as a .png,
// fails with a reason and the process goes on; a good picture of a helper
// format still shows.
TEST_F(IsolatedDecoderTest, TheViewerSurvivesADamagedPictureUnderAnyName) {
  const std::string damaged = lumo::test::ReadBytes(lumo::test::DataFile("damaged_abort.jxr"));
  for (const char* name : {"damaged.jxr", "damaged.png", "damaged"}) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << damaged;
    LM::CImageFreeView view;
    EXPECT_FALSE(view.Load(path.wstring(), 0)) << name;
    EXPECT_NE(view.GetLoadFailure(), ImageFailure::kNone) << name;
  }
  LM::CImageFreeView memoryView;
  EXPECT_FALSE(memoryView.LoadFromMemory(L"clip", damaged.data(),
                                         static_cast<unsigned>(damaged.size()), 0));

  const fs::path good = folder_ / "good.psd";
  ASSERT_TRUE(lumo::test::SaveAndUnload(FIF_PSD, lumo::test::MakePicture(7, 4, 24,
                                                                          lumo::test::Distinct),
                                        good));
  LM::CImageFreeView view;
  ASSERT_TRUE(view.Load(good.wstring(), 0));
  EXPECT_EQ(view.GetWidth(), 7);
  EXPECT_EQ(view.GetHeight(), 4);
}

}  // namespace

