#include "render/decode/isolated_decoder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/os/limited_child.h"
#include "render/decode/decoded_pixels_format.h"
#include "render/shared/float_picture.h"
#include "render/views/image_free_view.h"
#include "render/tests/memory_bound_child.h"
#include "render/tests/picture_fixtures.h"
#include "tests/support/test_skip.h"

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

// Headers its libraries assert or overrun on (the damaged JPEG-XR file, a
// Radiance picture of negative size, an XPM claiming more colours than it
// could list) are refused by the helper itself: it ends with its own answer,
// never on a signal, and the picture is reported as damaged.
TEST_F(IsolatedDecoderTest, HeadersLibrariesTripOnAreRefusedBeforeThem) {
  struct Case {
    const char* name;
    FREE_IMAGE_FORMAT fif;
    std::string bytes;
    int code = LM::kDecodeHelperNotDecodable;
    ImageFailure failure = ImageFailure::kDamaged;
  };
  const std::string hdrHead = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";
  const std::string xpmHead = "/* XPM */\nstatic char *x[] = {\n";
  const Case cases[] = {
      {"damaged jpeg-xr", FIF_JXR, lumo::test::ReadBytes(lumo::test::DataFile("damaged_abort.jxr"))},
      {"hdr negative width", FIF_HDR, hdrHead + "-Y 4 +X -8\n" + std::string(128, '\0')},
      {"hdr negative height", FIF_HDR, hdrHead + "-Y -4 +X 8\n" + std::string(128, '\0')},
      // Judged by its size before the library sees it.
      {"hdr beyond the budget", FIF_HDR, hdrHead + "+X 70000 +Y 70000\n" + std::string(128, '\0'),
       LM::kDecodeHelperOverPixelBudget, ImageFailure::kOverPixelBudget},
      {"xpm huge colour count", FIF_XPM,
       xpmHead + "\"100000 100000 257 1\",\n" + std::string(200 * 14, ' ') + "\"ab\"};\n"},
      {"xpm colours past the file", FIF_XPM,
       xpmHead + "\"2 2 2000000000 1\",\n\"a c #FF0000\",\n\"aa\",\n\"aa\"};\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder_ / "trap";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    for (const bool headerOnly : {true, false}) {
      const int fd = Open(path);
      ASSERT_GE(fd, 0);
      std::vector<std::string> args{"--format=" + std::to_string(c.fif)};
      if (headerOnly) args.push_back("--header");
      const LM::win::ChildOutcome outcome =
          LM::win::RunLimitedChild(LUMO_DECODE_HELPER, args, fd, -1, std::chrono::seconds(60));
      EXPECT_EQ(outcome.end, LM::win::ChildEnd::kExited) << "signal or limit " << outcome.code;
      EXPECT_EQ(outcome.code, c.code);
      const LM::IsolatedDecode result = LM::DecodeInHelper(fd, c.fif, headerOnly);
      ::close(fd);
      EXPECT_EQ(result.bitmap, nullptr);
      EXPECT_EQ(result.failure, c.failure);
    }
  }
}

// High dynamic range pictures are shown with the tone ImageMagick gives the
// same file: Radiance (and OpenEXR) hold linear light, shown through the
// sRGB curve and clipped; PFM holds display values.
TEST_F(IsolatedDecoderTest, HighDynamicRangeTonesMatchImageMagick) {
  if (lumo::test::ToolMissing("convert")) GTEST_SKIP() << "no ImageMagick";
  const fs::path png = folder_ / "gradient.png";
  ASSERT_EQ(std::system(("convert -size 48x32 gradient:'rgb(230,70,20)-rgb(20,120,240)' '" +
                         png.string() + "'").c_str()),
            0);
  auto reference = [](const fs::path& path) {
    std::array<double, 3> sum{};
    FILE* pipe = ::popen(("convert '" + path.string() + "' -depth 8 rgb:-").c_str(), "r");
    std::size_t pixels = 0;
    unsigned char rgb[3];
    while (pipe && std::fread(rgb, 1, 3, pipe) == 3) {
      for (int c = 0; c < 3; ++c) sum[c] += rgb[c];
      ++pixels;
    }
    if (pipe) ::pclose(pipe);
    for (double& v : sum) v /= pixels ? double(pixels) : 1.0;
    return sum;
  };
  auto shown = [](const fs::path& path, FREE_IMAGE_FORMAT fif) {
    std::array<double, 3> sum{};
    const int fd = Open(path);
    const LM::IsolatedDecode decoded = LM::DecodeInHelper(fd, fif, false);
    ::close(fd);
    EXPECT_EQ(decoded.failure, ImageFailure::kNone) << path;
    if (!decoded.bitmap) return sum;
    for (unsigned y = 0; y < decoded.height; ++y) {
      for (unsigned x = 0; x < decoded.width; ++x) {
        RGBQUAD p{};
        FreeImage_GetPixelColor(decoded.bitmap, x, y, &p);
        sum[0] += p.rgbRed;
        sum[1] += p.rgbGreen;
        sum[2] += p.rgbBlue;
      }
    }
    const double n = double(decoded.width) * decoded.height;
    for (double& v : sum) v /= n;
    FreeImage_Unload(decoded.bitmap);
    return sum;
  };
  auto expectNear = [](const std::array<double, 3>& got, const std::array<double, 3>& want,
                       const char* what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 3.0) << what << " channel " << c;
  };
  for (const char* ext : {"hdr", "pfm"}) {
    const fs::path file = folder_ / (std::string("gradient.") + ext);
    ASSERT_EQ(std::system(("convert '" + png.string() + "' '" + file.string() + "'").c_str()), 0);
    expectNear(shown(file, std::string(ext) == "hdr" ? FIF_HDR : FIF_PFM), reference(file), ext);
  }
  // OpenEXR, written here from the Radiance picture's linear values, shows
  // as that picture does.
  const fs::path hdr = folder_ / "gradient.hdr";
  FIBITMAP* linear = FreeImage_Load(FIF_HDR, hdr.c_str(), 0);
  ASSERT_NE(linear, nullptr);
  const fs::path exr = folder_ / "gradient.exr";
  const bool saved = FreeImage_Save(FIF_EXR, linear, exr.c_str(), EXR_FLOAT) != FALSE;
  FreeImage_Unload(linear);
  ASSERT_TRUE(saved);
  expectNear(shown(exr, FIF_EXR), reference(hdr), "exr");
}

// A PFM is read by the helper's own reader a row at a time. It shows as
// FreeImage's reader of the whole picture, mapped and stood upright, showed
// it: grey and colour, either byte order, values past 1, below 0, NaN and
// infinities. A header FreeImage refused stays refused as damaged.
TEST_F(IsolatedDecoderTest, APfmShowsAsTheLibraryReadsItWhole) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  auto file = [](const std::string& header, unsigned samples, bool littleEndian, float nanAt, float infAt) {
    std::string bytes = header;
    for (unsigned i = 0; i < samples; ++i) {
      // Each sample its own value, rows apart, a few of each kind.
      float value = static_cast<float>((i * 37) % 101) / 70.0f - 0.2f;
      if (i % 17 == 5) value = nanAt;
      if (i % 23 == 7) value = infAt;
      std::uint32_t bits = 0;
      std::memcpy(&bits, &value, 4);
      for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>(bits >> (littleEndian ? 8 * b : 24 - 8 * b)));
    }
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"grey, little-endian", file("Pf\n7 5\n-1.0\n", 35, true, nan, inf)},
      {"grey, big-endian", file("Pf\n7 5\n1.0\n", 35, false, nan, -inf)},
      {"colour, little-endian", file("PF\n6 4\n-1.0\n", 72, true, nan, inf)},
      {"colour, big-endian, a scale of 4", file("PF 6 4 4\n", 72, false, nan, -inf)},
      {"colour, a scale of 0 (little-endian)", file("PF\n6 4\n0.0\n", 72, true, inf, nan)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder_ / "floats.pfm";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    FIBITMAP* floats = FreeImage_Load(FIF_PFM, path.c_str(), 0);
    ASSERT_NE(floats, nullptr);
    FIBITMAP* expected = LM::FloatPictureTo32Bits(floats, false);
    FreeImage_Unload(floats);
    ASSERT_NE(expected, nullptr);
    // FreeImage places the first stored row, the bottom one, on top.
    ASSERT_TRUE(FreeImage_FlipVertical(expected));
    const int fd = Open(path);
    const LM::IsolatedDecode decoded = LM::DecodeInHelper(fd, FIF_PFM, false);
    ::close(fd);
    ASSERT_EQ(decoded.failure, ImageFailure::kNone);
    ASSERT_EQ(decoded.width, FreeImage_GetWidth(expected));
    ASSERT_EQ(decoded.height, FreeImage_GetHeight(expected));
    for (unsigned y = 0; y < decoded.height; ++y) {
      EXPECT_EQ(std::memcmp(FreeImage_GetScanLine(decoded.bitmap, static_cast<int>(y)),
                            FreeImage_GetScanLine(expected, static_cast<int>(y)), std::size_t{decoded.width} * 4),
                0)
          << "row " << y;
    }
    FreeImage_Unload(expected);
    FreeImage_Unload(decoded.bitmap);
  }
  const std::string floats(4 * 3 * 4, '\0');
  for (const std::string& damaged : {"PF\n2 2\nabc\n" + floats, "PF\r\n2 2\r\n-1.0\r\n" + floats,
                                     "PF\n2 2\n" + std::string(252, ' ') + "-1.0\n" + floats,
                                     "PF\n2 2\n-1.0\n" + floats.substr(1)}) {
    const fs::path path = folder_ / "damaged.pfm";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    for (const bool headerOnly : {true, false}) {
      const int fd = Open(path);
      const LM::IsolatedDecode decoded = LM::DecodeInHelper(fd, FIF_PFM, headerOnly);
      ::close(fd);
      EXPECT_EQ(decoded.failure, ImageFailure::kDamaged) << damaged.substr(0, 12) << (headerOnly ? ", header" : "");
      EXPECT_EQ(decoded.bitmap, nullptr);
    }
  }
}

// Whatever the helper does (hang, spin, hoard memory, crash, or write a
// header that promises more than it wrote), the call returns within its
// bounds and names the failure: a helper stopped for its time took too long.
TEST_F(IsolatedDecoderTest, AMisbehavingHelperIsStoppedAndReported) {
  const int fd = Open(lumo::test::DataFile("damaged_abort.jxr"));
  ASSERT_GE(fd, 0);
  struct Case {
    const char* mode;
    ImageFailure expected;
  };
  for (const Case& c : {Case{"sleep", ImageFailure::kTookTooLong},
                        Case{"spin", ImageFailure::kTookTooLong},
                        Case{"allocate", ImageFailure::kOutOfMemory},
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

// A helper that tells the header pass one size and the decode another (a
// file that reads differently the second time, or a decoder it took over)
// is believed by neither: the decode is refused as damaged, and nothing is
// held. The same decode with no header pass before it stands alone.
TEST_F(IsolatedDecoderTest, ADecodeOfAnotherSizeThanItsHeaderPassIsRefused) {
  const fs::path wrapper = folder_ / "grow.sh";
  {
    std::ofstream out(wrapper);
    out << "#!/bin/sh\nexec '" << LUMO_DECODE_HELPER_STUB << "' grow \"$@\"\n";
  }
  fs::permissions(wrapper, fs::perms::owner_all);
  LM::DecodeHelper helper = Stub(std::chrono::seconds(10));
  helper.program = wrapper.string();
  const fs::path picture = folder_ / "grows.psd";
  std::ofstream(picture) << "8BPS";
  const int fd = Open(picture);
  ASSERT_GE(fd, 0);
  const LM::IsolatedDecode header = LM::DecodeInHelper(fd, FIF_PSD, true, helper);
  EXPECT_EQ(header.failure, ImageFailure::kNone);
  EXPECT_EQ(header.width, 1u);
  const LM::IsolatedDecode decoded = LM::DecodeInHelper(fd, FIF_PSD, false, helper);
  EXPECT_EQ(decoded.failure, ImageFailure::kDamaged);
  EXPECT_EQ(decoded.bitmap, nullptr);

  const std::string bytes = "8BPS in memory";
  EXPECT_EQ(LM::DecodeBytesInHelper(bytes.data(), bytes.size(), FIF_PSD, true, helper).failure, ImageFailure::kNone);
  EXPECT_EQ(LM::DecodeBytesInHelper(bytes.data(), bytes.size(), FIF_PSD, false, helper).failure,
            ImageFailure::kDamaged);

  // Another picture's header pass says nothing of this one.
  const fs::path other = folder_ / "other.psd";
  std::ofstream(other) << "8BPS other";
  const int otherFd = Open(other);
  ASSERT_GE(otherFd, 0);
  EXPECT_EQ(LM::DecodeInHelper(otherFd, FIF_PSD, true, helper).failure, ImageFailure::kNone);
  LM::IsolatedDecode alone = LM::DecodeInHelper(fd, FIF_PSD, false, helper);
  EXPECT_EQ(alone.failure, ImageFailure::kNone);
  EXPECT_EQ(alone.width, 64u);
  if (alone.bitmap) FreeImage_Unload(alone.bitmap);
  ::close(otherFd);
  ::close(fd);
}

// How the helper ended, as the user reads it: out of time or memory is not
// damage, and only its own answer calls a file damaged.
TEST_F(IsolatedDecoderTest, EachEndOfTheHelperHasItsReason) {
  using LM::win::ChildEnd;
  struct Case {
    ChildEnd end;
    int code;
    ImageFailure expected;
    bool machineBusy = false;
  };
  for (const Case& c : {Case{ChildEnd::kTimedOut, 0, ImageFailure::kMachineBusy, true},
                        Case{ChildEnd::kExited, 0, ImageFailure::kNone},
                        Case{ChildEnd::kExited, LM::kDecodeHelperNotDecodable, ImageFailure::kDamaged},
                        Case{ChildEnd::kExited, LM::kDecodeHelperOverFileBudget, ImageFailure::kOverFileBudget},
                        Case{ChildEnd::kExited, LM::kDecodeHelperOutOfMemory, ImageFailure::kOutOfMemory},
                        Case{ChildEnd::kExited, LM::kDecodeHelperOverPixelBudget, ImageFailure::kOverPixelBudget},
                        Case{ChildEnd::kExited, 99, ImageFailure::kDecoderDied},
                        Case{ChildEnd::kTimedOut, 0, ImageFailure::kTookTooLong},
                        Case{ChildEnd::kSignalled, SIGXCPU, ImageFailure::kTookTooLong},
                        Case{ChildEnd::kSignalled, SIGKILL, ImageFailure::kOutOfMemory},
                        Case{ChildEnd::kSignalled, SIGSEGV, ImageFailure::kDecoderDied},
                        Case{ChildEnd::kStartFailed, ENOENT, ImageFailure::kDecoderDied}}) {
    EXPECT_EQ(LM::HelperFailure({c.end, c.code, c.machineBusy}), c.expected)
        << static_cast<int>(c.end) << "/" << c.code;
  }
}

// An honest picture the helper has no room for under its address-space
// limit is told as short of memory, not as damaged; with room, it decodes.
TEST_F(IsolatedDecoderTest, AHelperShortOfMemorySaysSo) {
  // 2400 x 2400 black floats: 69 MB as decoded, which FreeImage's OpenEXR
  // and Radiance readers hold whole (a PFM is read a row at a time); the
  // helper takes no limit under 64 MB. The Radiance reader reads no header
  // alone, so the helper judges its need by the format's own samples.
  const int side = 2400;
  struct Kind {
    FREE_IMAGE_FORMAT fif;
    const char* name;
    int flags;
  };
  for (const Kind kind : {Kind{FIF_EXR, "honest.exr", EXR_FLOAT}, Kind{FIF_HDR, "honest.hdr", 0}}) {
    SCOPED_TRACE(kind.name);
    const fs::path path = folder_ / kind.name;
    FIBITMAP* black = FreeImage_AllocateT(FIT_RGBF, side, side);
    ASSERT_NE(black, nullptr);
    const bool saved = FreeImage_Save(kind.fif, black, path.c_str(), kind.flags) != FALSE;
    FreeImage_Unload(black);
    ASSERT_TRUE(saved);
    auto decode = [&path, &kind](std::uint64_t space) {
      LM::DecodeHelper helper = LM::DefaultDecodeHelper();
      helper.limits.addressSpaceBytes = space;
      const int fd = Open(path);
      LM::IsolatedDecode result = LM::DecodeInHelper(fd, kind.fif, false, helper);
      ::close(fd);
      if (result.bitmap) FreeImage_Unload(result.bitmap);
      return result.failure;
    };
    // The least room the helper decodes it in, found by halving (a fixed
    // figure would not hold for every build). Every limit a little below it
    // leaves the helper short of memory for the picture alone, and that is
    // what the user must read.
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    std::uint64_t low = 64 * kMiB, high = std::uint64_t{1} << 30;
    ASSERT_EQ(decode(high), ImageFailure::kNone);
    std::vector<std::pair<std::uint64_t, ImageFailure>> refused;
    while (high - low > 8 * kMiB) {
      const std::uint64_t middle = low + (high - low) / 2;
      const ImageFailure failure = decode(middle);
      if (failure == ImageFailure::kNone) {
        high = middle;
      } else {
        low = middle;
        refused.emplace_back(middle, failure);
      }
    }
    int near = 0;
    for (const auto& [space, failure] : refused) {
      // Within what the picture takes itself.
      if (space + 48 * kMiB < high) continue;
      ++near;
      EXPECT_EQ(failure, ImageFailure::kOutOfMemory) << (space >> 20) << " MiB, decoded in " << (high >> 20);
    }
    EXPECT_GT(near, 0);
  }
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


namespace {

// An 8-bit PCX of one colour, run-length coded: a few megabytes on disk for
// any size, so the picture's own memory is all the decode has to hold.
void WriteFlatPcx(const fs::path& path, unsigned side) {
  std::vector<unsigned char> header(128, 0);
  const auto put16 = [&header](std::size_t at, unsigned value) {
    header[at] = static_cast<unsigned char>(value & 0xFF);
    header[at + 1] = static_cast<unsigned char>(value >> 8);
  };
  header[0] = 10;  // manufacturer
  header[1] = 5;   // version
  header[2] = 1;   // run-length coded
  header[3] = 8;   // bits per pixel
  put16(8, side - 1);
  put16(10, side - 1);
  header[65] = 1;  // planes
  put16(66, side);  // bytes per line (even)
  put16(68, 1);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  std::string row;
  for (unsigned left = side; left > 0;) {
    const unsigned run = std::min(left, 63u);
    row.push_back(static_cast<char>(0xC0 | run));
    row.push_back(static_cast<char>(7));
    left -= run;
  }
  for (unsigned y = 0; y < side; ++y) out.write(row.data(), static_cast<std::streamsize>(row.size()));
  out.put(12);
  for (int i = 0; i < 256; ++i) out.put(static_cast<char>(i)).put(static_cast<char>(255 - i)).put(0);
}

}  // namespace

// A picture from the helper costs the viewer the picture's memory once: its
// rows never sit in the helper's output and in the picture at the same time.
// In a child whose address space has room for the picture and little more,
// the decode succeeds and the resident peak grows by about one picture.
TEST_F(IsolatedDecoderTest, AHelperPictureIsHeldOnceInTheViewer) {
  constexpr unsigned kSide = 8000;
  constexpr std::uint64_t kPictureBytes = std::uint64_t{kSide} * kSide * 4;
  const fs::path path = folder_ / "flat.pcx";
  WriteFlatPcx(path, kSide);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::uint64_t start = lumo::test::StatusBytes("VmRSS");
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = lumo::test::MappedNow() + kPictureBytes + 160 * lumo::test::kMiB;
        if (start == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(lumo::test::kNoLimit);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const LM::IsolatedDecode decoded = LM::DecodeInHelper(fd, FIF_PCX, false);
        if (decoded.failure != ImageFailure::kNone || !decoded.bitmap) {
          std::fprintf(stderr, "decode failed: %d\n", static_cast<int>(decoded.failure));
          std::_Exit(10);
        }
        // The rows arrived whole: the last pixel holds the palette's colour 7.
        RGBQUAD last{};
        FreeImage_GetPixelColor(decoded.bitmap, kSide - 1, kSide - 1, &last);
        if (last.rgbRed != 7 || last.rgbGreen != 248 || last.rgbBlue != 0) std::_Exit(11);
        const std::uint64_t grew = lumo::test::StatusBytes("VmHWM") - start;
        std::fprintf(stderr, "grew by %llu MiB\n",
                     static_cast<unsigned long long>(grew / lumo::test::kMiB));
        std::_Exit(grew <= kPictureBytes + 64 * lumo::test::kMiB ? 0 : lumo::test::kTooMuchMemory);
      },
      ::testing::ExitedWithCode(0), "");
}
