// A GIF as the viewer's window shows it (the view bound to a window, its
// decoders tried in turn): colours its file never declared are damage on
// that road too, told once however often an animation comes back to them,
// and each frame keeps the pace its file asks for.

#include <FreeImage.h>
#include <FreeImagePlus.h>

#include <QObject>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "common/free_image_handles.h"
#include "platform/base/logging.h"
#include "platform/win/ui/window_api.h"
#include "render/views/image_view_facade.h"
#include "render/tests/gif_encoder.h"
#include "render/tests/qt_app_fixture.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

using lumo::test::EncodeGif;
using lumo::test::GifAnimation;
using lumo::test::GifImage;
using lumo::test::Palette;
using lumo::test::Solid;

const Palette kTwo = {200, 0, 0, 0, 200, 0};
const Palette kFour = {10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200};

// Indices 0 to 3 over a two-entry table: 2 and 3 name no colour.
GifImage PastTwoEntries(int codeSize) {
  GifImage image = Solid(0, 0, 4, 4, 1);
  image.pixels[5] = 2;
  image.pixels[10] = 3;
  image.codeSize = codeSize;
  return image;
}

class GifWindowRoadTest : public render_test::GuiAppTest {
 protected:
  // The view as the viewer's window holds it.
  std::unique_ptr<CImageView> WindowView() {
    auto view = std::make_unique<CImageView>(RGB(0, 0, 0));
    view->SetHostWindow(RegisterWindow(&window_));
    return view;
  }

  // The next frame as the frame timer takes it: asked again while it is
  // still being composed off the window's thread. False when it could not
  // be shown.
  static bool NextFrameOnceComposed(CImageView& view) {
    for (int tries = 0; tries < 60000; ++tries) {
      const int before = view.GetCurrentFrameNumber();
      if (view.NextFrame()) return true;
      if (view.GetCurrentFrameNumber() != before) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  std::filesystem::path Write(const std::string& name, const GifAnimation& gif) {
    return dir_.WriteFile(name, EncodeGif(gif));
  }

  QObject window_;
  lumo::test::ScopedTempDir dir_;
};

// No other reader makes a colour up for what the file never declared: the
// picture is refused as damaged, whichever code size and table.
TEST_F(GifWindowRoadTest, AFirstFrameWithColoursPastItsTableIsRefusedAsDamaged) {
  GifImage pastLocal = PastTwoEntries(2);
  pastLocal.local = kTwo;  // its own two entries over a four-entry global table
  const struct {
    const char* name;
    GifAnimation gif;
  } cases[] = {
      {"code size 2", {4, 4, 0, kTwo, {PastTwoEntries(2)}}},
      {"code size 8", {4, 4, 0, kTwo, {PastTwoEntries(8)}}},
      {"then a good frame", {4, 4, 0, kTwo, {PastTwoEntries(2), Solid(0, 0, 4, 4, 0)}}},
      {"past a local table", {4, 4, 0, kFour, {pastLocal}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto view = WindowView();
    EXPECT_FALSE(view->Load(Write("past.gif", c.gif).wstring(), 6));
    EXPECT_EQ(view->GetLastFailure(), ImageFailure::kDamaged) << ImageFailureLogText(view->GetLastFailure());
  }
}

// A later frame the file cannot give: the frame before stays on screen, the
// view is told once, and the log says it once, however many rounds play.
TEST_F(GifWindowRoadTest, ALaterDamagedFrameIsToldOnce) {
  const auto logs = dir_.path() / "logs";
  std::filesystem::create_directory(logs);
  logging::SetLogFolder(logs);
  const auto path = Write("later.gif", {4, 4, 0, kTwo, {Solid(0, 0, 4, 4, 1), PastTwoEntries(2)}});
  const auto view = WindowView();
  ASSERT_TRUE(view->Load(path.wstring(), 6));
  ASSERT_TRUE(view->IsAnimated());
  // Without a render device here the frames have no texture to show in:
  // what is asked of the view is whether each frame could be made.
  view->FirstFrame();
  EXPECT_EQ(view->TakeFrameNotice(), ImageFailure::kNone);
  EXPECT_FALSE(NextFrameOnceComposed(*view));
  EXPECT_EQ(view->TakeFrameNotice(), ImageFailure::kDamaged);
  // Still the first frame's green, not nothing and not a made-up colour.
  const std::unique_ptr<fipImage> shown(view->CloneImage());
  ASSERT_TRUE(shown && shown->isValid());
  const FreeImageBitmap wide(FreeImage_ConvertTo32Bits(static_cast<FIBITMAP*>(*shown)));
  ASSERT_TRUE(wide);
  const BYTE* pixel = FreeImage_GetScanLine(wide.get(), 1) + 4;
  EXPECT_EQ(pixel[FI_RGBA_GREEN], 200);
  EXPECT_EQ(pixel[FI_RGBA_RED], 0);
  for (int round = 0; round < 4; ++round) {
    NextFrameOnceComposed(*view);
    NextFrameOnceComposed(*view);
  }
  EXPECT_EQ(view->TakeFrameNotice(), ImageFailure::kNone);
  logging::SetLogFolder({});
  std::ifstream log(logs / "debug.log");
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  std::size_t lines = 0;
  for (std::size_t at = text.find("GIF frame 1 not shown"); at != std::string::npos;
       at = text.find("GIF frame 1 not shown", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << text;
}

// Frames a second as the view's frame timer plays them: a delay of 10 ms or
// less (or none) was written for players that never went faster than ten
// a second; any longer one plays as written.
TEST_F(GifWindowRoadTest, FramesPlayAtTheirDelayBarInstantOnes) {
  const struct {
    int hundredths;
    int perSecond;
  } cases[] = {{4, 25}, {2, 50}, {10, 10}, {1, 10}, {0, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hundredths);
    GifAnimation gif{4, 4, 0, kFour, {}};
    for (int i = 0; i < 3; ++i) {
      GifImage frame = Solid(0, 0, 4, 4, static_cast<std::uint8_t>(1 + i));
      frame.delay = c.hundredths;
      gif.images.push_back(frame);
    }
    const auto view = WindowView();
    ASSERT_TRUE(view->Load(Write("pace.gif", gif).wstring(), 6));
    view->FirstFrame();
    // The timer's ticks over one second: each waits the shown frame's delay.
    int shown = 0;
    for (int elapsed = view->GetFrameDelay(); elapsed <= 1000; elapsed += view->GetFrameDelay()) {
      ++shown;
      NextFrameOnceComposed(*view);
    }
    EXPECT_EQ(shown, c.perSecond);
  }
}

}  // namespace
}  // namespace LM
