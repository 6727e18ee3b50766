/*
 * Exercises picture conversion through ConvertPictureFile for a single file, through
 * CFreeImageConvert's Start, which queues jobs on job threads and reports failures to a message
 * callback, and through the batch Convert, which drives an IConvertSink. Source pictures come from
 * the fixtures and are saved into a per-test temporary folder. Results are read back with
 * FreeImage, or with ImageMagick, libvips and netpbm run as processes where FreeImage reads too
 * little. Tests that need those tools skip when a tool is missing. Jobs from Start finish only
 * after JoinJobThreads, so the tests join before reading messages or files.
 */
#include "render/output/free_image_converter.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <mutex>
#include <vector>

#include "render/output/convert_steps.h"
#include "render/output/job_threads.h"
#include "render/tests/picture_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

namespace LM {
namespace {

// The fixture owns the temporary folder and collects job messages. The mutex guards messages_
// because the callback runs on job threads.
class ConvertTest : public ::testing::Test {
 protected:
  // Writes a w by h picture of the given depth in format fif and returns its path. A failed save
  // marks the test failed, but the path is still returned.
  std::filesystem::path Source(FREE_IMAGE_FORMAT fif, const char* name, int bpp, int w = 40,
                               int h = 30) {
    const auto file = dir_.path() / name;
    EXPECT_TRUE(lumo::test::SaveAndUnload(fif, lumo::test::MakePicture(w, h, bpp, lumo::test::Distinct),
                                          file));
    return file;
  }
  // Reports the format FreeImage detects and the depth it loads. It returns 0 for a file that
  // cannot be loaded, so a depth comparison fails instead of crashing.
  static unsigned BitsPerPixel(const std::filesystem::path& file, FREE_IMAGE_FORMAT* fif) {
    *fif = FreeImage_GetFileType(file.c_str(), 0);
    FIBITMAP* dib = FreeImage_Load(*fif, file.c_str(), 0);
    if (!dib) return 0;
    const unsigned bpp = FreeImage_GetBPP(dib);
    FreeImage_Unload(dib);
    return bpp;
  }
  // The callback captures this, so it must not outlive the fixture. Each message is appended under
  // the lock.
  JobMessageSink Messages() {
    return [this](const std::wstring& text) {
      std::lock_guard lock(mutex_);
      messages_.push_back(text);
    };
  }

  lumo::test::ScopedTempDir dir_;
  std::mutex mutex_;
  std::vector<std::wstring> messages_;
};

TEST_F(ConvertTest, DepthAndFlagsFollowTheTargetFormat) {
  // targetFormat is what is asked for, and written is the type FreeImage detects in the result
  // afterwards, so the two can disagree if the wrong format is written.
  struct Case {
    FREE_IMAGE_FORMAT sourceFormat;
    const char* source;
    int sourceBpp;
    int targetFormat;
    const char* target;
    FREE_IMAGE_FORMAT written;
    unsigned bpp;
  };
  // The expected depths per target: JPEG drops alpha to 24 bits, GIF becomes 8-bit, a 24-bit JPEG
  // source comes out as a 32-bit BMP, and TIFF keeps 24.
  const Case cases[] = {
      {FIF_PNG, "a.png", 32, FIF_JPEG, "a.jpg", FIF_JPEG, 24},
      {FIF_PNG, "b.png", 32, FIF_GIF, "b.gif", FIF_GIF, 8},
      {FIF_JPEG, "c.jpg", 24, FIF_BMP, "c.bmp", FIF_BMP, 32},
      {FIF_PNG, "d.png", 32, FIF_PNG, "d-copy.png", FIF_PNG, 32},  // same format: no conversion
      {FIF_PNG, "e.png", 24, FIF_TIFF, "e.tif", FIF_TIFF, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const auto source = Source(c.sourceFormat, c.source, c.sourceBpp);
    const auto target = dir_.path() / c.target;
    ASSERT_EQ(ConvertPictureFile({source.wstring(), target.wstring(), c.targetFormat, 0, {}}),
              ConvertOutcome::kDone);
    FREE_IMAGE_FORMAT written = FIF_UNKNOWN;
    EXPECT_EQ(BitsPerPixel(target, &written), c.bpp);
    EXPECT_EQ(written, c.written);
  }
  // A zero flag gets the format's default: best JPEG quality, or JPEG-compressed TIFF. BMP's
  // nonzero flag passes through unchanged.
  EXPECT_EQ(SaveFlagsFor(FIF_JPEG, 0), JPEG_QUALITYSUPERB);
  EXPECT_EQ(SaveFlagsFor(FIF_TIFF, 0), TIFF_JPEG);
  EXPECT_EQ(SaveFlagsFor(FIF_BMP, 1), 1);
}

// FreeImage keeps no alpha of a grey TIFF page with alpha, and reads none
// that is tiled: the copy keeps the file's own samples.
TEST_F(ConvertTest, AGreyTiffWithAlphaKeepsItsAlphaInTheCopy) {
  if (lumo::test::ToolMissing("convert")) GTEST_SKIP() << "ImageMagick's convert is missing";
  // Runs once with strips and once with 16x16 tiles.
  for (const char* layout : {"", "-define tiff:tile-geometry=16x16"}) {
    SCOPED_TRACE(layout);
    const auto source = dir_.path() / "grey-alpha.tif";
    const auto target = dir_.path() / "grey-alpha.png";
    // ImageMagick writes a 9x7 TIFF of grey plus alpha, at 40% grey and half alpha.
    ASSERT_EQ(std::system(("convert -size 9x7 xc:'graya(40%,0.5)' -depth 8 -type GrayscaleAlpha " + std::string(layout) +
                           " '" + source.string() + "'")
                              .c_str()),
              0);
    ASSERT_EQ(ConvertPictureFile({source.wstring(), target.wstring(), FIF_PNG, 0, {}}), ConvertOutcome::kDone);
    FIBITMAP* copy = FreeImage_Load(FIF_PNG, target.c_str(), 0);
    ASSERT_NE(copy, nullptr);
    // Grey with alpha must come out as 32-bit RGBA. 40% of 255 is 102, and 0.5 alpha is about 128,
    // with one step of rounding allowed.
    ASSERT_EQ(FreeImage_GetBPP(copy), 32u);
    // Row 3, pixel 4: at four bytes per pixel that is offset 16 in the scan line.
    const BYTE* pixel = FreeImage_GetScanLine(copy, 3) + 4 * 4;
    EXPECT_NEAR(pixel[FI_RGBA_ALPHA], 128, 1);
    EXPECT_NEAR(pixel[FI_RGBA_RED], 102, 1);
    FreeImage_Unload(copy);
  }
}

// PFM keeps its bottom row first: a PNG converted to PFM has its top row
// on top for ImageMagick, and a PFM (bottom row first, as netpbm writes
// one) converted to PNG too; an 8-bit picture goes into every type of
// floats only.
TEST_F(ConvertTest, PfmRowsStandUprightBothWaysAndFloatTypesTakeEightBits) {
  if (lumo::test::ToolMissing("convert") || lumo::test::ToolMissing("vips") || lumo::test::ToolMissing("pamtopfm"))
    GTEST_SKIP() << "ImageMagick, libvips or netpbm is missing";
  // A 5x4 picture with a red top row and blue below it, so the top-left pixel shows which way up
  // the rows are.
  const auto topRed = [](int, int y) { return y == 0 ? QColor(255, 0, 0) : QColor(0, 0, 255); };
  const auto source = dir_.path() / "top-red.png";
  ASSERT_TRUE(lumo::test::SaveAndUnload(FIF_PNG, lumo::test::MakePicture(5, 4, 24, topRed), source));
  // Reads the top-left pixel's red and blue as text from an external tool, so a file that is
  // upside down gives "0 1" instead of "1 0".
  const auto topLeft = [](const std::filesystem::path& file) {
    std::string out;
    // ImageMagick here reads no OpenEXR: libvips does.
    const std::string command = file.extension() == ".exr"
                                    ? "vips getpoint '" + file.string() + "' 0 0 | awk '{print $1, $3}' | tr -d '\\n'"
                                    : "convert '" + file.string() + "' -format '%[fx:p{0,0}.r] %[fx:p{0,0}.b]' info:";
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[64];
    // Reads until the pipe ends. A failed popen leaves the text empty, which fails the comparison.
    for (std::size_t got; pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    if (pipe) ::pclose(pipe);
    return out;
  };
  // Each float target, converted from the 8-bit PNG, must show red at the top.
  for (const auto& [format, name] : {std::pair{FIF_PFM, "a.pfm"}, std::pair{FIF_HDR, "a.hdr"}, std::pair{FIF_EXR, "a.exr"}}) {
    const auto target = dir_.path() / name;
    ASSERT_EQ(ConvertPictureFile({source.wstring(), target.wstring(), format, 0, {}}), ConvertOutcome::kDone) << name;
    EXPECT_EQ(topLeft(target), "1 0") << name << ": red on top";
  }
  // The PFM as netpbm's own tools write one, back to PNG and to PFM again.
  const auto netpbm = dir_.path() / "netpbm.pfm";
  // pamtopfm writes the PFM itself, so the file does not come from FreeImage.
  ASSERT_EQ(std::system(("convert '" + source.string() + "' ppm:- | pamtopfm > '" + netpbm.string() + "'").c_str()), 0);
  // The reference file is checked first, so a later failure points at the conversion.
  ASSERT_EQ(topLeft(netpbm), "1 0");
  for (const auto& [format, name] : {std::pair{FIF_PNG, "back.png"}, std::pair{FIF_PFM, "again.pfm"}}) {
    const auto target = dir_.path() / name;
    ASSERT_EQ(ConvertPictureFile({netpbm.wstring(), target.wstring(), format, 0, {}}), ConvertOutcome::kDone) << name;
    EXPECT_EQ(topLeft(target), "1 0") << name << ": red on top";
  }
}

// A 16-bit PNG converted to PNG or TIFF keeps its 16 bits, as ImageMagick
// reads them (TIFF's JPEG compression takes 8 bits alone).
TEST_F(ConvertTest, SixteenBitsStaySixteenInPngAndTiff) {
  if (lumo::test::ToolMissing("convert")) GTEST_SKIP() << "ImageMagick's convert is missing";
  const auto source = dir_.path() / "deep.png";
  // A 16-bit gradient, so the samples need all 16 bits.
  ASSERT_EQ(std::system(("convert -size 9x7 gradient:'rgb(10%,20%,30%)'-'rgb(90%,70%,50%)' -depth 16 '" +
                         source.string() + "'")
                            .c_str()),
            0);
  for (const auto& [format, name] : {std::pair{FIF_PNG, "deep-copy.png"}, std::pair{FIF_TIFF, "deep.tif"}}) {
    const auto target = dir_.path() / name;
    ASSERT_EQ(ConvertPictureFile({source.wstring(), target.wstring(), format, 0, {}}), ConvertOutcome::kDone) << name;
    std::string depth;
    // identify prints the depth and then the channels, and only the leading "16 " is compared.
    FILE* pipe = ::popen(("identify -format '%z %[channels]' '" + target.string() + "'").c_str(), "r");
    char buffer[64];
    for (std::size_t got; pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) depth.append(buffer, got);
    if (pipe) ::pclose(pipe);
    EXPECT_EQ(depth.substr(0, 3), "16 ") << name << ": " << depth;
  }
}

TEST_F(ConvertTest, ResizeDerivesTheMissingSide) {
  struct Case {
    ConvertOptions options;
    int width, height;
    bool ok;
  };
  // Rows for a 4000x3000 picture. A missing side follows the aspect ratio, so 800 wide gives 600
  // high. Both sides zero keep the size. Factors scale each side, so 0.5 and 0.25 give 2000x750.
  // Zero factors still give one pixel. A negative or huge size is refused.
  const Case cases[] = {
      {{false, 800, 0}, 800, 600, true},
      {{false, 0, 600}, 800, 600, true},
      {{false, 0, 0}, 4000, 3000, true},
      {{false, 100, 50}, 100, 50, true},
      {{true, 0.5, 0.25}, 2000, 750, true},
      {{true, 0.0, 0.0}, 1, 1, true},  // factors never give less than a pixel
      {{false, -5, 0}, 0, 0, false},
      {{false, 1e12, 0}, 0, 0, false},  // beyond the pixel budget
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    ASSERT_EQ(ResizedSize(4000, 3000, c.options, &w, &h), c.ok) << c.options.width;
    // w and h are not checked after a refusal.
    if (!c.ok) continue;
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
}

TEST_F(ConvertTest, StartRunsJobsInTurnWithTheirOwnParameters) {
  const auto source = Source(FIF_PNG, "s.png", 24, 400, 300);
  CFreeImageConvert convert(Messages());
  // A missing source is refused at once, and Start returns false without queuing a job.
  EXPECT_FALSE(convert.Start((dir_.path() / "missing.png").wstring(), FIF_JPEG, 0, nullptr,
                             (dir_.path() / "x.jpg").wstring()));
  // Each job keeps its own options. The JPEG must be 80x60 from the 400x300 source while the BMP
  // is 200 wide, so queued jobs do not share parameters.
  const ConvertOptions small{false, 80, 0};
  const ConvertOptions large{false, 200, 0};
  ASSERT_TRUE(convert.Start(source.wstring(), FIF_JPEG, 0, &small, (dir_.path() / "small.jpg").wstring()));
  ASSERT_TRUE(convert.Start(source.wstring(), FIF_BMP, 0, &large, (dir_.path() / "large.bmp").wstring()));
  // Waits for both jobs. No message means neither job failed.
  JoinJobThreads();
  EXPECT_TRUE(messages_.empty());
  FIBITMAP* dib = FreeImage_Load(FIF_JPEG, (dir_.path() / "small.jpg").c_str(), 0);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(dib), 80u);
  EXPECT_EQ(FreeImage_GetHeight(dib), 60u);
  FreeImage_Unload(dib);
  dib = FreeImage_Load(FIF_BMP, (dir_.path() / "large.bmp").c_str(), 0);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(dib), 200u);
  FreeImage_Unload(dib);
}

TEST_F(ConvertTest, AFailedSaveLeavesTheTargetAsItWas) {
  const auto source = Source(FIF_PNG, "s.png", 24);
  // The target already holds old content, and the test expects the JPEG save to it to fail and
  // leave those bytes as they were.
  const auto target = dir_.WriteFile("keep.xyz", "old content");
  CFreeImageConvert convert(Messages());
  ASSERT_TRUE(convert.Start(source.wstring(), FIF_JPEG, 0, nullptr, target.wstring()));
  // A file that is not a picture fails at load, reported with the second message, and no target is
  // created.
  const auto junk = dir_.WriteFile("junk.png", "no picture");
  ASSERT_TRUE(convert.Start(junk.wstring(), FIF_JPEG, 0, nullptr, (dir_.path() / "j.jpg").wstring()));
  JoinJobThreads();
  // Jobs run in turn, so the messages arrive in the order the jobs were started.
  EXPECT_EQ(messages_, (std::vector<std::wstring>{L"Save Failed: free image lib save error!",
                                                   L"Failed to save file!"}));
  EXPECT_EQ(lumo::test::ReadBytes(target), "old content");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "j.jpg"));
  // Neither failure may leave a temporary file with the save prefix in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().filename().string().rfind(".lumo-save-", 0), std::string::npos);
  }
}

// A sink that accepts every item and records progress, results and messages. It answers every
// question about an existing target with answer, which is skip here.
class RecordingSink : public IConvertSink {
 public:
  bool BeginConvert(int) override { return true; }
  void Progress(int done) override { progress.push_back(done); }
  bool CanConvert(const ConvertItem&) override { return true; }
  void ItemResult(const ConvertItem&, const std::wstring& text, int) override {
    results.push_back(text);
  }
  int AskExisting(const std::wstring&, const std::wstring&) override { return answer; }
  void Message(const std::wstring& text) override { messages.push_back(text); }

  int answer = kConvertSkip;
  std::vector<int> progress;
  std::vector<std::wstring> results, messages;
};

TEST_F(ConvertTest, BatchConvertsInTurnAndAsksAboutExistingTargets) {
  const auto a = Source(FIF_PNG, "a.png", 24);
  const auto b = Source(FIF_PNG, "b.png", 24);
  const auto out = dir_.path() / "out";
  std::filesystem::create_directories(out);
  // b's target already exists. With keepOldFiles set, the sink is asked about it, and its skip
  // answer keeps the old bytes.
  dir_.WriteFile("out/b.jpg", "existing");
  RecordingSink sink;
  CFreeImageConvert convert(Messages());
  ConvertRequest request;
  request.items = {{a.wstring(), out.wstring()}, {b.wstring(), out.wstring()}};
  request.targetFormat = FIF_JPEG;
  request.sink = &sink;
  request.keepOldFiles = true;
  // The result is 2 for the two items, the skipped one included.
  EXPECT_EQ(convert.Convert(request), 2);
  EXPECT_TRUE(std::filesystem::exists(out / "a.jpg"));
  EXPECT_EQ(lumo::test::ReadBytes(out / "b.jpg"), "existing");
  EXPECT_EQ(sink.results, (std::vector<std::wstring>{L"目标图片已存在，跳过"}));
  // Progress is reported once per item, as 1 and then 2, followed by one closing message.
  EXPECT_EQ(sink.progress, (std::vector<int>{1, 2}));
  EXPECT_EQ(sink.messages, (std::vector<std::wstring>{L"完成"}));
  // A name whose extension already fits the format is kept, even a longer spelling in another
  // case. Otherwise the format's extension replaces it.
  EXPECT_EQ(BatchTargetName(L"photo.JPEG", FIF_JPEG), L"photo.JPEG");
  EXPECT_EQ(BatchTargetName(L"photo.png", FIF_BMP), L"photo.bmp");
}

}  // namespace
}  // namespace LM
