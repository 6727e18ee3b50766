// Short memory on the picture's road: each step that allocates, run in a
// child process under an address-space limit just above what it has mapped,
// refuses with a result (null, false, "not enough memory") and the child
// ends normally. Before these checks, FreeImage's resampler wrote through
// its own failed allocation and took the process down.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <FreeImage.h>
#include <FreeImagePlus.h>

#include <QApplication>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/address_space.h"
#include "common/bitmap_scale.h"
#include "platform/win/ui/device_context.h"
#include "platform/win/ui/window_api.h"
#include "render/dxrender/opengl_context.h"
#include "render/dxrender/opengl_device.h"
#include "render/shared/bitmap_turn.h"
#include "render/output/display_image.h"
#include "render/views/image_free_view.h"
#include "render/output/job_threads.h"
#include "render/decode/picture_budget.h"
#include "render/tests/picture_fixtures.h"
#include "render/tests/qt_app_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Leaves `headroom` bytes of address space above what is mapped now.
bool LimitAddressSpace(std::uint64_t headroom) {
  const auto mapped = LM::MappedBytes();
  if (!mapped) return false;
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = *mapped + headroom;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

FIBITMAP* Stripes(int side) {
  return lumo::test::MakePicture(side, side, 24, [](int, int y) {
    return y % 2 ? QColor(200, 30, 30) : QColor(30, 30, 200);
  });
}

struct ShortCase {
  const char* name;
  // Runs under the limit; true when the step refused as it should.
  std::function<bool(FIBITMAP* picture)> refuses;
};

class MemoryShort : public ::testing::TestWithParam<ShortCase> {};

TEST_P(MemoryShort, RefusesWithAResultAndTheProcessLivesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ShortCase& c = GetParam();
  EXPECT_EXIT(
      {
        FIBITMAP* picture = Stripes(3000);  // 27 MB at 24 bits
        if (!picture || !LimitAddressSpace(8 * kMiB)) std::_Exit(2);
        std::_Exit(c.refuses(picture) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "")
      << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, MemoryShort,
    ::testing::Values(
        ShortCase{"rescale", [](FIBITMAP* p) {
                    return LM::RescaleBitmap(p, 2900, 2900, FILTER_CATMULLROM) == nullptr;
                  }},
        ShortCase{"scale_to_source_depth",
                  [](FIBITMAP* p) { return LM::ScaleBitmap(p, 2800, 2700) == nullptr; }},
        ShortCase{"turn", [](FIBITMAP* p) { return LM::TurnedCopy(p, {1, false}) == nullptr; }},
        ShortCase{"turn_mirrored",
                  [](FIBITMAP* p) { return LM::TurnedCopy(p, {2, true}) == nullptr; }},
        ShortCase{"display_copy",
                  [](FIBITMAP* p) { return LM::ToDisplayImage(p).isNull(); }},
        ShortCase{"clone", [](FIBITMAP* p) { return FreeImage_Clone(p) == nullptr; }},
        ShortCase{"budget_counts_memory",
                  [](FIBITMAP*) { return !LM::FitsMappableMemory(3000 * 3000); }},
        ShortCase{"job_thread",
                  [](FIBITMAP*) {
                    // A thread's stack alone is more than the limit leaves.
                    return !LM::StartJobThread([] {});
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture file within the pixel budget that the process cannot hold is
// refused before any pixel is decoded, with the reason the user is shown.
TEST(MemoryShortLoad, LargePictureIsRefusedAsNotEnoughMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  lumo::test::ScopedTempDir dir;
  const std::filesystem::path path = dir.path() / "large.png";
  ASSERT_TRUE(lumo::test::SaveAndUnload(FIF_PNG, Stripes(6000), path));
  EXPECT_EXIT(
      {
        if (!LimitAddressSpace(96 * kMiB)) std::_Exit(2);
        LM::CImageFreeView view;
        const bool loaded = view.Load(path.wstring(), 0);
        std::_Exit(!loaded && view.GetLoadFailure() == LM::ImageFailure::kOutOfMemory ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // Without the limit the same file is shown.
  LM::CImageFreeView view;
  EXPECT_TRUE(view.Load(path.wstring(), 0));
}

// The error picture's size: it shows when memory is too short for the
// reserve a large picture keeps, as the view that refused one shows it.
TEST(MemoryShortLoad, ASmallPictureStillLoadsWhereALargeOneIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  lumo::test::ScopedTempDir dir;
  const std::filesystem::path small = dir.path() / "error.png";
  const std::filesystem::path large = dir.path() / "large.png";
  ASSERT_TRUE(lumo::test::SaveAndUnload(FIF_PNG, Stripes(128), small));
  ASSERT_TRUE(lumo::test::SaveAndUnload(FIF_PNG, Stripes(3000), large));
  EXPECT_EXIT(
      {
        if (!LimitAddressSpace(64 * kMiB)) std::_Exit(2);
        LM::CImageFreeView refused;
        if (refused.Load(large.wstring(), 0) || refused.GetLoadFailure() != LM::ImageFailure::kOutOfMemory) {
          std::_Exit(3);
        }
        LM::CImageFreeView shown;
        std::_Exit(shown.Load(small.wstring(), 0) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

void FillGrey(HDC dc, const RECT* content, const RECT*, void*) {
  dc->Painter().fillRect(LM::ToQRect(*content), Qt::gray);
}

// A software rasteriser does not survive a failed allocation of its own: a
// device whose process cannot map its reserve refuses textures, frames and
// draws (the view then paints the plain way), and the process lives on.
TEST(MemoryShortDevice, TheOpenGLDeviceRefusesWhatItCannotHold) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The context comes from Mesa's software GL on an X server of the test's
  // own; the child of the death test takes the same server.
  if (lumo::test::ToolMissing("Xvfb"))
    GTEST_SKIP() << "needs Xvfb, where Mesa's software GL gives the OpenGL context";
  std::string error;
  ASSERT_TRUE(lumo::test::UseOwnXServer(&error)) << error;
  render_test::EnsureWidgetsApp();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "the Qt application came before the X server";
  // The viewer makes no context on a software rasteriser; the device's own
  // refusals are tried on one all the same.
  LM::COpenGLContext::AllowSoftwareRasteriser(true);
  QWidget window;
  window.resize(40, 20);
  const HWND hwnd = ::RegisterWindow(&window);
  std::unique_ptr<LM::IRenderDevice> probe(LM::CreateOpenGLDevice(hwnd));
  if (!probe) {
    const std::string skip =
        "no OpenGL context under Xvfb (Mesa's software GL: libgl1-mesa-dri, libglx-mesa0)";
    lumo::test::FailInCi(skip);
    GTEST_SKIP() << skip;
  }
  probe.reset();
  EXPECT_EXIT(
      {
        std::unique_ptr<LM::IRenderDevice> device(LM::CreateOpenGLDevice(hwnd));
        std::unique_ptr<LM::LMTexture> texture(
            device ? device->CreateTexture(2, 2, FillGrey, nullptr) : nullptr);
        if (!texture || !LimitAddressSpace(64 * kMiB)) std::_Exit(2);
        const bool refused = device->CreateTexture(512, 512, FillGrey, nullptr) == nullptr &&
                             !device->BeginFrame(RGB(0, 0, 0));
        const bool newDeviceRefused = LM::CreateOpenGLDevice(hwnd) == nullptr;
        std::_Exit(refused && newDeviceRefused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(AddressSpace, VmSizeIsReadFromTheStatusText) {
  EXPECT_EQ(LM::ParseVmSize("Name:\tx\nVmPeak:\t  900 kB\nVmSize:\t  812 kB\nVmLck: 0 kB\n"),
            std::optional<std::uint64_t>(812 * 1024));
  EXPECT_EQ(LM::ParseVmSize("VmSize:\t\t7 kB"), std::optional<std::uint64_t>(7 * 1024));
  EXPECT_FALSE(LM::ParseVmSize("Name:\tx\nVmPeak:\t900 kB\n"));
  EXPECT_FALSE(LM::ParseVmSize("VmSize:\t kB\n"));
  EXPECT_FALSE(LM::ParseVmSize("VmSize: 99999999999999999999 kB\n"));
  EXPECT_TRUE(LM::MappedBytes().has_value());
}

}  // namespace
