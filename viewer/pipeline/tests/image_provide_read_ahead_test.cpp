// Reading ahead with the built render library over a real folder of JPEGs.
#include <FreeImage.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/native_path.h"
#include "render/views/image_view.h"
#include "tests/support/child_process.h"
#include "viewer/pipeline/disc_files.h"
#include "viewer/pipeline/image_provide.h"
#include "viewer/pipeline/render_library_loader.h"
#include "viewer/pipeline/tests/message_sink.h"
#include "viewer/pipeline/work_thread.h"

namespace {

namespace fs = std::filesystem;
using LM::CImageProvide;
using lumo::test::MessageSink;
using lumo::test::PumpUntil;

constexpr int kForward = CImageProvide::kForward;
constexpr int kBackward = CImageProvide::kBackward;

std::wstring Wide(const fs::path& path) { return LM::FromNativePath(path.string()); }

bool WriteJpeg(const fs::path& path, int width, int height, BYTE shade) {
  FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
  if (!bitmap) return false;
  for (int y = 0; y < height; ++y) {
    BYTE* line = FreeImage_GetScanLine(bitmap, y);
    for (int x = 0; x < width * 3; ++x) line[x] = static_cast<BYTE>(shade + (x + y) % 7);
  }
  const bool saved = FreeImage_Save(FIF_JPEG, bitmap, path.string().c_str(), 90) != FALSE;
  FreeImage_Unload(bitmap);
  return saved;
}

LM::CRenderLibraryLoader& RenderLibrary() {
  static auto* loader = [] {
    auto* made = new LM::CRenderLibraryLoader;
    if (const char* bin = std::getenv("LUMO_BIN_DIR")) {
      made->Load(fs::path(bin).wstring() + L"/", L"");
    }
    return made;
  }();
  return *loader;
}

// The pictures these tests step to are wanted in hand: Get waits for them
// as long as no loaded machine takes, not the window's short wait.
constexpr std::uint32_t kInHandWaitMs = 60000;

std::wstring PathOf(LM::IImageView* view) {
  std::wstring path;
  return view && view->GetPath(&path) ? path : std::wstring();
}

// A folder of pictures 2000 x 1500 (12 MB decoded each); the budget holds
// the shown one and one read ahead, never two.
class ReadAheadTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 2000;
  static constexpr int kHeight = 1500;
  static constexpr std::uint64_t kPictureBytes = std::uint64_t{kWidth} * kHeight * 4;
  static constexpr std::uint64_t kBudget = kPictureBytes * 5 / 2;

  void SetUp() override {
    const bool loaded = RenderLibrary().AcquireFactory() != nullptr;
    if (loaded) RenderLibrary().ReleaseFactory();
    ASSERT_TRUE(loaded) << "render library not built";
    folder = fs::temp_directory_path() / "read_ahead";
    fs::create_directories(folder);
    for (int i = 0; i < 10; ++i) {
      ASSERT_TRUE(WriteJpeg(Name(i), kWidth, kHeight, static_cast<BYTE>(20 * i)));
    }
    files = std::make_unique<LM::CDiscFiles>();
    ASSERT_TRUE(files->Open(Wide(Name(0))));
    ASSERT_EQ(files->AddPatterns(L"*.jpg"), S_OK);
    provider = std::make_unique<CImageProvide>(files.get(), sink.hwnd(), &RenderLibrary());
    provider->SetWaitBound(kInHandWaitMs);
    provider->SetReadAheadBudget(kBudget);
    sink.onMessage = [this](UINT msg, WPARAM, LPARAM key) {
      if (msg == LM::WM_IMAGE_REQUEST_DONE) provider->OnRequestDone(static_cast<int>(key));
    };
  }
  void TearDown() override {
    provider.reset();
    fs::remove_all(folder);
  }
  fs::path Name(int i) const { return folder / ("p" + std::to_string(i) + ".jpg"); }
  std::wstring PathAt(int i) {
    std::wstring path;
    EXPECT_EQ(files->GetPathAt(i, &path), 0);
    return path;
  }
  // Shows the picture at i as the view does: the last one given back first,
  // and the list's current index on it (the provider reads ahead from there).
  LM::IImageView* Show(int i, int direction) {
    if (shown) provider->Unuse(shown);
    std::wstring path;
    EXPECT_EQ(files->GetPath(i, &path), 0);
    shown = provider->Get(path, i, direction);
    return shown;
  }
  // Lets the read-ahead decodes finish and their messages arrive.
  void Settle() {
    ASSERT_TRUE(PumpUntil([this] {
      return !provider->ReadAheadPending() &&
             provider->HeldBytes() == kPictureBytes * provider->CacheSize();
    }));
  }

  MessageSink sink;
  fs::path folder;
  std::unique_ptr<LM::CDiscFiles> files;
  std::unique_ptr<CImageProvide> provider;
  LM::IImageView* shown = nullptr;
};

TEST_F(ReadAheadTest, SteppingThroughTheFolderStaysWithinTheBudget) {
  for (int i = 0; i < 10; ++i) {
    LM::IImageView* view = Show(i, kForward);
    ASSERT_NE(view, nullptr) << i;
    EXPECT_EQ(PathOf(view), PathAt(i));
    Settle();
    EXPECT_LE(provider->HeldBytes(), kBudget) << i;
    // Every picture but the last has its successor read ahead.
    EXPECT_EQ(provider->ReadAheadCount(), i < 9 ? 1u : 0u) << i;
  }
}

TEST_F(ReadAheadTest, ReadAheadIsDroppedWhenTheListOrTheDirectionChanges) {
  Show(4, kForward);
  Settle();
  ASSERT_EQ(provider->ReadAheadCount(), 1u);
  // Back again: the picture ahead is no longer wanted.
  ASSERT_NE(Show(3, kBackward), nullptr);
  EXPECT_EQ(provider->ReadAheadCount(), 0u);
  EXPECT_EQ(provider->CacheSize(), 1u);

  Show(5, kForward);
  Show(6, kForward);
  Settle();
  ASSERT_EQ(provider->ReadAheadCount(), 1u);
  // Another list: its index 7 is another file, and nothing read ahead of
  // the old one is left to be served for it.
  auto other = std::make_unique<LM::CDiscFiles>();
  ASSERT_TRUE(other->Open(Wide(Name(0))));
  ASSERT_EQ(other->AddPatterns(L"*.jpg"), S_OK);
  provider->SetFiles(other.get());
  EXPECT_EQ(provider->ReadAheadCount(), 0u);
  provider->Unuse(shown);
  shown = nullptr;
  provider->ReleaseLoaded();
  EXPECT_EQ(provider->CacheSize(), 0u);
  provider->SetFiles(files.get());
}

TEST_F(ReadAheadTest, PictureRewrittenAfterItWasReadAheadIsDecodedAgain) {
  Show(0, kForward);
  Settle();
  ASSERT_EQ(provider->ReadAheadCount(), 1u);
  // The next file changes on disk after it was read ahead.
  ASSERT_TRUE(WriteJpeg(Name(1), 640, 480, 200));
  LM::IImageView* view = Show(1, kForward);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(PathOf(view), PathAt(1));
  EXPECT_EQ(view->GetImageWidth(), 640);
  EXPECT_EQ(view->GetImageHeight(), 480);
}

// The start-up picture decoded before the window, taken over by the open
// of its folder: the list's index is kept and reading ahead goes on from it.
TEST_F(ReadAheadTest, FolderOpenTakesOverTheStartUpDecode) {
  CImageProvide::StartEarlyDecode(PathAt(3), 1280, &RenderLibrary());
  LM::IImageView* view = Show(3, kForward);
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(CImageProvide::EarlyDecodePending());
  EXPECT_EQ(PathOf(view), PathAt(3));
  EXPECT_EQ(view->GetImageWidth(), kWidth);
  EXPECT_EQ(view->GetImageHeight(), kHeight);
  Settle();
  ASSERT_EQ(provider->ReadAheadCount(), 1u);
  view = Show(4, kForward);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(PathOf(view), PathAt(4));
}

// A PFM of width x height colour floats: the header, then rows of zeros
// that take no disk (a sparse file) unless `written` rows are given.
bool WritePfm(const fs::path& path, int width, int height) {
  const std::string header =
      "PF\n" + std::to_string(width) + " " + std::to_string(height) + "\n-1.0\n";
  {
    std::ofstream out(path, std::ios::binary);
    out << header;
    if (!out) return false;
  }
  std::error_code error;
  fs::resize_file(path, header.size() + std::uint64_t(width) * height * 12, error);
  return !error;
}

bool WritePng(const fs::path& path, int width, int height) {
  FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
  if (!bitmap) return false;
  const bool saved = FreeImage_Save(FIF_PNG, bitmap, path.string().c_str(), 0) != FALSE;
  FreeImage_Unload(bitmap);
  return saved;
}

// Decode helpers this process runs now.
std::vector<pid_t> RunningHelpers() { return lumo::test::ChildrenNamed(::getpid(), "Lumodecode"); }

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// A 32 x 32 picture shown beside pictures only the decode helper reads: a
// PFM of 7000 x 7000 (588 MB, a decode of over a gigabyte) and a small one.
class HelperReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const bool loaded = RenderLibrary().AcquireFactory() != nullptr;
    if (loaded) RenderLibrary().ReleaseFactory();
    ASSERT_TRUE(loaded) << "render library not built";
    folder = fs::temp_directory_path() / "helper_read_ahead";
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_TRUE(WritePng(folder / "a.png", 32, 32));
    files = std::make_unique<LM::CDiscFiles>();
    provider = std::make_unique<CImageProvide>(files.get(), sink.hwnd(), &RenderLibrary());
    provider->SetWaitBound(kInHandWaitMs);
    sink.onMessage = [this](UINT msg, WPARAM, LPARAM key) {
      if (msg != LM::WM_IMAGE_REQUEST_DONE) return;
      ++arrived;
      if (provider) provider->OnRequestDone(static_cast<int>(key));
    };
  }
  void TearDown() override {
    provider.reset();
    fs::remove_all(folder);
  }
  void List() {
    ASSERT_TRUE(files->Open(Wide(folder / "a.png")));
    ASSERT_EQ(files->AddPatterns(L"*.png *.pfm"), S_OK);
  }
  LM::IImageView* Show(int i, int direction) {
    if (shown) provider->Unuse(shown);
    std::wstring path;
    EXPECT_EQ(files->GetPath(i, &path), 0);
    shown = provider->Get(path, i, direction);
    return shown;
  }

  MessageSink sink;
  fs::path folder;
  std::unique_ptr<LM::CDiscFiles> files;
  std::unique_ptr<CImageProvide> provider;
  LM::IImageView* shown = nullptr;
  int arrived = 0;
};

TEST_F(HelperReadAheadTest, ANeighbourLargerThanTheMemoryLeftWaitsUntilItIsShown) {
  ASSERT_TRUE(WritePfm(folder / "b.pfm", 7000, 7000));
  List();
  ASSERT_NE(Show(0, kForward), nullptr);
  // Its read-ahead comes back without a helper ever started for it.
  bool helperSeen = false;
  ASSERT_TRUE(PumpUntil([&] {
    helperSeen |= !RunningHelpers().empty();
    return arrived >= 1 && !provider->ReadAheadPending();
  }));
  EXPECT_FALSE(helperSeen);
  EXPECT_EQ(provider->HeldBytes(), 32u * 32 * 4);
}

TEST_F(HelperReadAheadTest, ANeighbourThatWaitedIsDecodedWhenSteppedTo) {
  ASSERT_TRUE(WritePfm(folder / "b.pfm", 100, 100));
  List();
  // Too little left beside the shown picture for the helper's decode.
  provider->SetReadAheadBudget(64 << 10);
  ASSERT_NE(Show(0, kForward), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return arrived >= 1 && !provider->ReadAheadPending(); }));
  EXPECT_EQ(provider->HeldBytes(), 32u * 32 * 4);
  LM::IImageView* view = Show(1, kForward);
  ASSERT_NE(view, nullptr) << LM::ImageFailureLogText(provider->GetLastFailure());
  EXPECT_EQ(view->GetImageWidth(), 100);
}

// Leaving the picture a read-ahead was for, leaving a picture still loading
// (also for another still loading) and ending the provider kill the helper
// at once: nothing is left decoding for a picture nobody wants. Each helper
// is stopped as soon as it runs, so it cannot end by itself before its wall
// bound (30 s); half that is left for the kill.
TEST_F(HelperReadAheadTest, AHelperNoLongerWantedEndsAtOnce) {
  constexpr int kWellBeforeItsWallBoundMs = 15000;
  ASSERT_TRUE(WritePfm(folder / "b.pfm", 7000, 7000));
  ASSERT_TRUE(WritePfm(folder / "c.pfm", 7000, 7000));
  List();
  provider->SetReadAheadBudget(std::uint64_t{16} << 30);
  const auto stopHelpers = [] {
    std::vector<pid_t> helpers;
    EXPECT_TRUE(PumpUntil([&] { return !(helpers = RunningHelpers()).empty(); }, 60000));
    for (const pid_t helper : helpers) ::kill(helper, SIGSTOP);
    return helpers;
  };
  const auto gone = [](const std::vector<pid_t>& helpers) {
    return [helpers] {
      const std::vector<pid_t> running = RunningHelpers();
      return std::none_of(helpers.begin(), helpers.end(), [&](pid_t helper) {
        return std::find(running.begin(), running.end(), helper) != running.end();
      });
    };
  };
  ASSERT_NE(Show(0, kForward), nullptr);
  stopHelpers();
  // Back the other way: the pictures ahead are no longer wanted.
  auto start = std::chrono::steady_clock::now();
  ASSERT_NE(Show(0, kBackward), nullptr);
  ASSERT_TRUE(PumpUntil([] { return RunningHelpers().empty(); }, kWellBeforeItsWallBoundMs));
  std::printf("helper ended %.1f ms after its picture was left\n", MsSince(start));

  // Stepped onto, each PFM outlasts the wait; the next step gives it up.
  provider->SetWaitBound(0);
  ASSERT_EQ(Show(1, kForward), nullptr);
  ASSERT_EQ(provider->GetLastFailure(), LM::ImageFailure::kStillLoading);
  const std::vector<pid_t> left = stopHelpers();
  start = std::chrono::steady_clock::now();
  ASSERT_EQ(Show(2, kForward), nullptr);
  ASSERT_TRUE(PumpUntil(gone(left), kWellBeforeItsWallBoundMs));
  std::printf("helper ended %.1f ms after a picture still loading was left\n", MsSince(start));
  stopHelpers();
  provider->SetWaitBound(kInHandWaitMs);
  ASSERT_NE(Show(0, kBackward), nullptr);
  ASSERT_TRUE(PumpUntil([] { return RunningHelpers().empty(); }, kWellBeforeItsWallBoundMs));

  // Forward again, twice: the step that turns reads nothing ahead.
  Show(0, kForward);
  ASSERT_NE(Show(0, kForward), nullptr);
  stopHelpers();
  start = std::chrono::steady_clock::now();
  provider.reset();
  std::printf("provider ended in %.1f ms with a helper running\n", MsSince(start));
  EXPECT_EQ(LM::CWorkThread::LeftRunning(), 0);
  EXPECT_TRUE(RunningHelpers().empty());
}

}  // namespace
