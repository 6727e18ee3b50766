#include "viewer/pipeline/image_provide.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/native_path.h"
#include "viewer/pipeline/disc_files.h"
#include "viewer/pipeline/tests/fake_render.h"
#include "viewer/pipeline/tests/message_sink.h"
#include "tests/support/test_env.h"

namespace {

using LM::CImageProvide;
using lumo::test::FakeRenderState;
using lumo::test::FakeSource;
using lumo::test::MessageSink;
using lumo::test::PathOf;
using lumo::test::PumpUntil;

constexpr int kForward = CImageProvide::kForward;

class ImageProvideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    provider = std::make_unique<CImageProvide>(nullptr, sink.hwnd(), &source, RGB(0, 0, 0));
    sink.onMessage = [this](UINT msg, WPARAM, LPARAM key) {
      if (msg == LM::WM_IMAGE_REQUEST_DONE && provider->OnRequestDone(static_cast<int>(key))) {
        ++lateArrivals;
      }
    };
  }
  void TearDown() override {
    provider.reset();
    EXPECT_EQ(state.liveViews, 0);
  }
  // Lets every queued WM_IMAGE_REQUEST_DONE reach the provider.
  void DeliverMessages() { QCoreApplication::processEvents(); }

  MessageSink sink;
  FakeRenderState state;
  FakeSource source{state};
  std::unique_ptr<CImageProvide> provider;
  int lateArrivals = 0;
};

TEST_F(ImageProvideTest, SteppingKeepsOnlyTheShownPicture) {
  LM::IImageView* shown = nullptr;
  int index = 0;
  for (const wchar_t* path : {L"/p/a.jpg", L"/p/b.jpg", L"/p/c.jpg"}) {
    if (shown) provider->Unuse(shown);
    shown = provider->Get(path, index++, kForward);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(PathOf(shown), path);
    EXPECT_EQ(provider->CacheSize(), 1u);
    DeliverMessages();  // the late messages change nothing
    EXPECT_EQ(provider->CacheSize(), 1u);
    EXPECT_EQ(state.liveViews, 1);
  }
  // Asking again for the shown picture does not decode again.
  EXPECT_EQ(provider->Get(L"/p/c.jpg", 2, kForward), shown);
  EXPECT_EQ(state.LoadCount(L"/p/c.jpg"), 1u);
}

TEST_F(ImageProvideTest, EmptyPathChangesNothing) {
  EXPECT_EQ(provider->Get(L"", 0, CImageProvide::kBackward), nullptr);
  EXPECT_EQ(provider->CacheSize(), 0u);
  EXPECT_TRUE(state.Loads().empty());
}

TEST_F(ImageProvideTest, EntriesAreKeyedByExactPathAndIndex) {
  LM::IImageView* first = provider->Get(L"/p/a.jpg", 0, kForward);
  LM::IImageView* sameFileElsewhere = provider->Get(L"/p/a.jpg", 5, kForward);
  LM::IImageView* otherCase = provider->Get(L"/p/A.jpg", 0, kForward);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, sameFileElsewhere);
  EXPECT_NE(first, otherCase);
  EXPECT_EQ(provider->CacheSize(), 3u);
}

TEST_F(ImageProvideTest, LatePictureIsKeptAndAnsweredWhenItArrives) {
  provider->SetWaitBound(20);
  state.Hold(L"/p/slow.jpg");
  EXPECT_EQ(provider->Get(L"/p/slow.jpg", 0, kForward), nullptr);
  EXPECT_EQ(provider->GetLastFailure(), LM::ImageFailure::kStillLoading);
  state.Unhold();
  ASSERT_TRUE(PumpUntil([&] { return lateArrivals == 1; }));

  // Asking again waits for nothing and decodes nothing again.
  provider->SetWaitBound(0);
  LM::IImageView* view = provider->Get(L"/p/slow.jpg", 0, kForward);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(PathOf(view), L"/p/slow.jpg");
  EXPECT_EQ(provider->GetLastFailure(), LM::ImageFailure::kNone);
  EXPECT_EQ(state.LoadCount(L"/p/slow.jpg"), 1u);
}

TEST_F(ImageProvideTest, LatePictureTheViewLeftIsDroppedWhenItArrives) {
  provider->SetWaitBound(20);
  state.Hold(L"/p/slow.jpg");
  EXPECT_EQ(provider->Get(L"/p/slow.jpg", 0, kForward), nullptr);
  // The user moves on while the first picture is still decoding; the other
  // worker decodes the new one meanwhile.
  provider->SetWaitBound(CImageProvide::kGetWaitMs);
  LM::IImageView* shown = provider->Get(L"/p/b.jpg", 1, kForward);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(PathOf(shown), L"/p/b.jpg");
  state.Unhold();
  ASSERT_TRUE(PumpUntil([&] {
    return state.LoadCount(L"/p/slow.jpg") == 1 && state.liveViews == 1;
  }));
  DeliverMessages();
  // The picture left behind is never announced nor kept.
  EXPECT_EQ(lateArrivals, 0);
  EXPECT_EQ(provider->CacheSize(), 1u);
  EXPECT_EQ(provider->Get(L"/p/b.jpg", 1, kForward), shown);
}

// A step to a camera's photo does not hold the window for its decode: once
// the worker has read a header declaring that many pixels, the wait ends
// and the picture comes with its message. A quick picture still comes with
// the step (the tests above); the picture here is held in its decode until
// a watch lets it go, well past where the step should have returned.
TEST_F(ImageProvideTest, AStepNeverWaitsForADecodeItsHeaderSaysIsLong) {
  lumo::test::ScopedTempDir folder;
  const auto png = [](std::uint32_t width, std::uint32_t height) {
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (const std::uint32_t side : {width, height})
      for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(side >> shift & 0xFF);
    bytes += std::string("\x08\x06\0\0\0", 5);
    return bytes;
  };
  const std::filesystem::path photo = folder.path() / "photo.png";
  std::ofstream(photo, std::ios::binary) << png(8000, 6000);
  const std::wstring path = LM::FromNativePath(photo.string());
  provider->SetWaitBound(120000);
  state.Hold(path);
  std::promise<void> stepped;
  std::thread watch([&state = state, returned = stepped.get_future()] {
    returned.wait_for(std::chrono::seconds(20));
    state.Unhold();
  });
  EXPECT_EQ(provider->Get(path, 0, kForward), nullptr) << "the step waited for the whole decode";
  EXPECT_EQ(provider->GetLastFailure(), LM::ImageFailure::kStillLoading);
  stepped.set_value();
  watch.join();
  ASSERT_TRUE(PumpUntil([&] { return lateArrivals == 1; }));
  LM::IImageView* view = provider->Get(path, 0, kForward);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(state.LoadCount(path), 1u);
}

// Closing never waits for a decode: a provider (or a start-up decode no
// window took) ends while a decode is held inside its library call; the
// worker is left to end on its own, and ends with its picture once the call
// returns.
TEST_F(ImageProvideTest, EndingNeverWaitsForADecode) {
  for (const bool early : {false, true}) {
    SCOPED_TRACE(early ? "start-up decode" : "provider");
    const std::wstring stuck = early ? L"/p/early.gif" : L"/p/stuck.gif";
    state.Hold(stuck);
    if (early) {
      CImageProvide::StartEarlyDecode(stuck, 1000, &source);
      state.WaitHeldStarted();
      CImageProvide::DropEarlyDecode();
    } else {
      provider->SetWaitBound(0);
      EXPECT_EQ(provider->Get(stuck, 0, kForward), nullptr);
      state.WaitHeldStarted();
      provider.reset();
    }
    EXPECT_EQ(LM::CWorkThread::LeftRunning(), 1);
    state.Unhold();
    ASSERT_TRUE(PumpUntil([] { return LM::CWorkThread::LeftRunning() == 0; }));
    EXPECT_EQ(state.liveViews, 0);
    EXPECT_EQ(source.holders, 0);
  }
}

TEST_F(ImageProvideTest, FailedDecodeSaysWhyAndIsRetriedOnTheNextRequest) {
  struct Case {
    const wchar_t* path;
    bool withReason;
    LM::ImageFailure reason;
    LM::ImageFailure expected;
  };
  const Case cases[] = {
      {L"/p/big.jpg", true, LM::ImageFailure::kOverPixelBudget, LM::ImageFailure::kOverPixelBudget},
      {L"/p/text.jpg", true, LM::ImageFailure::kNotAPicture, LM::ImageFailure::kNotAPicture},
      // A refusal without a reason still says the picture was refused.
      {L"/p/bad.jpg", false, LM::ImageFailure::kNone, LM::ImageFailure::kDamaged},
  };
  for (const Case& c : cases) {
    state.failing.insert(c.path);
    if (c.withReason) state.reasons[c.path] = c.reason;
    EXPECT_EQ(provider->Get(c.path, 0, kForward), nullptr);
    EXPECT_EQ(provider->GetLastFailure(), c.expected);
    EXPECT_EQ(provider->CacheSize(), 0u);
  }
  {
    std::lock_guard lock(state.mutex);
    state.failing.clear();
  }
  EXPECT_NE(provider->Get(L"/p/bad.jpg", 0, kForward), nullptr);
  EXPECT_EQ(provider->GetLastFailure(), LM::ImageFailure::kNone);
  EXPECT_EQ(state.LoadCount(L"/p/bad.jpg"), 2u);
}

TEST_F(ImageProvideTest, ReleaseAndReleaseLoaded) {
  LM::IImageView* a = provider->Get(L"/p/a.jpg", 0, kForward);
  EXPECT_TRUE(provider->Release(a, true));
  EXPECT_FALSE(provider->Release(a, false));
  EXPECT_FALSE(provider->Release(nullptr, false));
  EXPECT_EQ(state.liveViews, 0);

  LM::IImageView* shown = provider->Get(L"/p/b.jpg", 1, kForward);
  provider->ReleaseLoaded();
  // Still shown: it stays until the view gives it back, but is not served.
  EXPECT_EQ(state.liveViews, 1);
  provider->Unuse(shown);
  EXPECT_EQ(state.liveViews, 0);
  EXPECT_EQ(provider->CacheSize(), 0u);
}

// A folder the provider reads ahead in; the fake decoder never reads the
// files, so they are empty.
class ImageProvideFolderTest : public ImageProvideTest {
 protected:
  void SetUp() override {
    ImageProvideTest::SetUp();
    folder = std::filesystem::temp_directory_path() / "provide_folder";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 10; ++i) {
      std::ofstream(folder / ("p" + std::to_string(i) + ".jpg"), std::ios::binary);
    }
    ASSERT_TRUE(files.Open(LM::FromNativePath((folder / "p0.jpg").string())));
    ASSERT_EQ(files.AddPatterns(L"*.jpg"), S_OK);
    provider->SetFiles(&files);
  }
  void TearDown() override {
    state.Unhold();
    if (shown) provider->Unuse(shown);
    ImageProvideTest::TearDown();
    std::filesystem::remove_all(folder);
  }
  std::wstring PathAt(int i) {
    std::wstring path;
    EXPECT_EQ(files.GetPathAt(i, &path), 0);
    return path;
  }
  // As the view steps: the picture shown is given back first, and the
  // list's current index moves to the one asked for.
  LM::IImageView* Show(int i) {
    if (shown) provider->Unuse(shown);
    std::wstring path;
    EXPECT_EQ(files.GetPath(i, &path), 0);
    shown = provider->Get(path, i, kForward);
    return shown;
  }

  std::filesystem::path folder;
  LM::CDiscFiles files;
  LM::IImageView* shown = nullptr;
};

// Stepping on faster than the pictures decode, while both workers are
// inside their library calls: each later step queues behind them, and the
// next step withdraws it unrun. No picture comes for such a decode, so
// nothing of it may be left waiting for one: not a place in the cache, not a
// worker taken as busy. Once the last picture arrives, its neighbours are
// read ahead.
TEST_F(ImageProvideFolderTest, DecodesWithdrawnBeforeTheyRanLeaveNothingBehind) {
  provider->SetWaitBound(0);
  state.Hold(L"");
  for (int i = 0; i <= 1; ++i) {
    EXPECT_EQ(Show(i), nullptr) << i;
    state.WaitHeldStarted();
    std::lock_guard lock(state.mutex);
    state.heldStarted = false;
  }
  for (int i = 2; i <= 6; ++i) {
    EXPECT_EQ(Show(i), nullptr) << i;
    DeliverMessages();
  }
  // The two held decodes, given up, and the last step: nothing else.
  EXPECT_EQ(provider->CacheSize(), 3u);
  state.Unhold();
  ASSERT_TRUE(PumpUntil([&] { return lateArrivals == 1; }));
  DeliverMessages();
  EXPECT_EQ(provider->CacheSize(), 1u);
  for (int never = 2; never <= 5; ++never) EXPECT_EQ(state.LoadCount(PathAt(never)), 0u) << never;

  provider->SetWaitBound(CImageProvide::kGetWaitMs);
  ASSERT_NE(Show(6), nullptr);
  EXPECT_EQ(PathOf(shown), PathAt(6));
  ASSERT_TRUE(PumpUntil([&] {
    return !provider->ReadAheadPending() && state.LoadCount(PathAt(7)) == 1 &&
           state.LoadCount(PathAt(8)) == 1;
  }));
  EXPECT_EQ(provider->ReadAheadCount(), 2u);
}

// The start-up picture decoded before the window: real files, so that the
// provider can tell whether the file is still the one decoded.
class EarlyDecodeTest : public ImageProvideTest {
 protected:
  static constexpr unsigned kScreenSide = 1280;

  void SetUp() override {
    ImageProvideTest::SetUp();
    folder = std::filesystem::temp_directory_path() / "early_decode";
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    CImageProvide::DropEarlyDecode();
    ImageProvideTest::TearDown();
    std::filesystem::remove_all(folder);
  }
  std::wstring Write(const char* name, const std::string& bytes) {
    const std::filesystem::path file = folder / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return LM::FromNativePath(file.string());
  }

  std::filesystem::path folder;
};

TEST_F(EarlyDecodeTest, OpenTakesOverTheEarlyDecodeDoneOrStillRunning) {
  const std::wstring done = Write("done.jpg", "a");
  CImageProvide::StartEarlyDecode(done, kScreenSide, &source);
  ASSERT_TRUE(CImageProvide::EarlyDecodePending());
  LM::IImageView* view = provider->Get(done, 3, kForward);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(PathOf(view), done);
  EXPECT_FALSE(CImageProvide::EarlyDecodePending());
  EXPECT_EQ(state.LoadCount(done), 1u);
  // Decoded fitted to the screen, before any window existed.
  EXPECT_EQ(state.flags.front() >> LM::kLoadShownSideShift, kScreenSide);
  EXPECT_EQ(state.hosts.front(), nullptr);
  // Kept under the index the open gave it.
  EXPECT_EQ(provider->Get(done, 3, kForward), view);
  provider->Unuse(view);

  // Still decoding when the open outwaits its bound: the window is told
  // when it arrives, and the picture is not decoded a second time.
  const std::wstring slow = Write("slow.jpg", "b");
  state.Hold(slow);
  CImageProvide::StartEarlyDecode(slow, kScreenSide, &source);
  state.WaitHeldStarted();
  provider->SetWaitBound(0);
  EXPECT_EQ(provider->Get(slow, 0, kForward), nullptr);
  EXPECT_EQ(provider->GetLastFailure(), LM::ImageFailure::kStillLoading);
  state.Unhold();
  ASSERT_TRUE(PumpUntil([&] { return lateArrivals == 1; }));
  view = provider->Get(slow, 0, kForward);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(PathOf(view), slow);
  EXPECT_EQ(state.LoadCount(slow), 1u);
}

TEST_F(EarlyDecodeTest, EarlyDecodeOfAnotherFileIsNeverShown) {
  struct Case {
    const char* name;
    // What happens to the file while the early decode runs.
    void (*meanwhile)(const std::filesystem::path& file);
    bool samePath;
  };
  const Case cases[] = {
      {"rewritten.jpg",
       [](const std::filesystem::path& file) {
         std::ofstream(file, std::ios::binary | std::ios::trunc) << "longer picture";
       },
       true},
      {"removed.jpg", [](const std::filesystem::path& file) { std::filesystem::remove(file); },
       true},
      {"other.jpg", [](const std::filesystem::path&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring early = Write(c.name, "x");
    state.Hold(early);
    CImageProvide::StartEarlyDecode(early, kScreenSide, &source);
    state.WaitHeldStarted();
    c.meanwhile(folder / c.name);
    const std::size_t earlyLoads = state.LoadCount(early);
    state.Unhold();
    ASSERT_TRUE(PumpUntil([&] { return state.LoadCount(early) == earlyLoads + 1; }));
    const std::wstring opened = c.samePath ? early : Write("opened.jpg", "y");
    const std::size_t loadsBefore = state.LoadCount(opened);
    LM::IImageView* view = provider->Get(opened, 0, kForward);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(PathOf(view), opened);
    EXPECT_FALSE(CImageProvide::EarlyDecodePending());
    // Decoded again, by the provider for its window.
    EXPECT_EQ(state.LoadCount(opened), loadsBefore + 1);
    EXPECT_EQ(state.hosts.back(), sink.hwnd());
    provider->Unuse(view);
    provider->ReleaseLoaded();
  }
}

TEST_F(EarlyDecodeTest, EarlyFailureGivesTheSameReason) {
  const std::wstring text = Write("text.jpg", "not a picture");
  state.failing.insert(text);
  state.reasons[text] = LM::ImageFailure::kNotAPicture;
  CImageProvide::StartEarlyDecode(text, kScreenSide, &source);
  EXPECT_EQ(provider->Get(text, 0, kForward), nullptr);
  EXPECT_EQ(provider->GetLastFailure(), LM::ImageFailure::kNotAPicture);
  EXPECT_EQ(state.LoadCount(text), 1u);
  // Not kept: asking again decodes again, with the same answer.
  EXPECT_EQ(provider->Get(text, 0, kForward), nullptr);
  EXPECT_EQ(provider->GetLastFailure(), LM::ImageFailure::kNotAPicture);
  EXPECT_EQ(state.LoadCount(text), 2u);
}

}  // namespace
