// What the decoding libraries say about a damaged picture reaches the debug
// log, a bounded number of lines at a time, and never the terminal.

#include "render/views/library_messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/logging.h"
#include "render/views/image_free_view.h"
#include "render/lumoblit.h"
#include "render/lumoblit_impl.h"
#include "render/tests/qt_app_fixture.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace LM::library_messages {
namespace {

namespace fs = std::filesystem;

std::string Le16(unsigned v) { return {char(v), char(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Entry(unsigned tag, unsigned type, std::uint32_t value) {
  // SHORT values sit in the first two bytes of the value field.
  return Le16(tag) + Le16(type) + Le32(1) + (type == 3 ? Le16(value) + Le16(0) : Le32(value));
}

// A 4 x 4 grey TIFF, whole and readable, that carries a private tag libtiff
// does not know: reading it makes libtiff warn "Unknown field with tag
// 65000".
std::string TiffWithUnknownTag() {
  constexpr unsigned kShort = 3, kLong = 4;
  constexpr int kEntries = 10;
  const std::uint32_t data = 8 + 2 + kEntries * 12 + 4;
  std::string tiff = "II" + Le16(42) + Le32(8) + Le16(kEntries);
  tiff += Entry(256, kShort, 4) + Entry(257, kShort, 4) + Entry(258, kShort, 8) +
          Entry(259, kShort, 1) + Entry(262, kShort, 1) + Entry(273, kLong, data) +
          Entry(277, kShort, 1) + Entry(278, kShort, 4) + Entry(279, kLong, 16) +
          Entry(65000, kShort, 7);
  tiff += Le32(0);
  tiff += std::string(16, '\x80');
  return tiff;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Everything written to the standard error while `run` runs.
template <class Run>
std::string StderrOf(const fs::path& file, Run run) {
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ::dup2(out, STDERR_FILENO);
  ::close(out);
  run();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  return ReadAll(file);
}

TEST(LibraryMessageLimiter, WritesABurstAMinuteAndCountsTheRest) {
  using L = LibraryMessageLimiter;
  L limiter;
  int dropped = -1;
  for (int i = 0; i < L::kBurst; ++i) {
    EXPECT_TRUE(limiter.Allow(1000 + i, &dropped)) << i;
    EXPECT_EQ(dropped, 0);
  }
  for (int i = 0; i < 500; ++i) EXPECT_FALSE(limiter.Allow(2000 + i, &dropped));
  EXPECT_EQ(dropped, 0) << "told only when the next window opens";
  // Still the same minute.
  EXPECT_FALSE(limiter.Allow(1000 + L::kWindowMs - 1, &dropped));
  // The next minute: the count of the left-out lines, then a new burst.
  EXPECT_TRUE(limiter.Allow(1000 + L::kWindowMs, &dropped));
  EXPECT_EQ(dropped, 501);
  EXPECT_TRUE(limiter.Allow(1000 + L::kWindowMs + 1, &dropped));
  EXPECT_EQ(dropped, 0);
  // A clock that went back starts a window rather than stalling.
  EXPECT_TRUE(limiter.Allow(5, &dropped));
}

class LibraryMessagesTest : public render_test::GuiAppTest {
 protected:
  void SetUp() override {
    logs_ = dir_.path() / "logs";
    fs::create_directory(logs_);
    logging::SetLogFolder(logs_);
    tiff_ = dir_.WriteFile("tagged.tif", TiffWithUnknownTag());
  }
  void TearDown() override { logging::SetLogFolder({}); }

  bool LoadTiff() {
    CImageFreeView view;
    return view.Load(tiff_.wstring(), 0);
  }

  lumo::test::ScopedTempDir dir_;
  fs::path logs_;
  fs::path tiff_;
};

TEST_F(LibraryMessagesTest, ATiffsWarningsGoToTheLogWhileAFactoryLives) {
  ILumoblit* factory = nullptr;
  ASSERT_EQ(CLumoblitImpl::Create(&IID_ILumoblit, &factory), S_OK);
  bool loaded = false;
  const std::string printed = StderrOf(dir_.path() / "stderr", [&] { loaded = LoadTiff(); });
  EXPECT_TRUE(loaded) << "a warning is no reason to refuse the picture";
  EXPECT_EQ(printed, "");
  const std::string log = ReadAll(logs_ / "debug.log");
  EXPECT_NE(log.find("libtiff warning"), std::string::npos) << log;
  EXPECT_NE(log.find("65000"), std::string::npos) << log;

  // Many damaged pictures: the log takes a burst, not every line.
  const std::string many = StderrOf(dir_.path() / "stderr", [&] {
    for (int i = 0; i < 200; ++i) LoadTiff();
  });
  EXPECT_EQ(many, "");
  const std::string after = ReadAll(logs_ / "debug.log");
  std::size_t lines = 0;
  for (std::size_t at = after.find("libtiff warning"); at != std::string::npos;
       at = after.find("libtiff warning", at + 1))
    ++lines;
  EXPECT_LE(lines, static_cast<std::size_t>(LibraryMessageLimiter::kBurst));
  CLumoblitImpl::Destroy(factory);
}

TEST_F(LibraryMessagesTest, TheLastFactoryPutsThePreviousHandlersBack) {
  ILumoblit* first = nullptr;
  ILumoblit* second = nullptr;
  ASSERT_EQ(CLumoblitImpl::Create(&IID_ILumoblit, &first), S_OK);
  ASSERT_EQ(CLumoblitImpl::Create(&IID_ILumoblit, &second), S_OK);
  CLumoblitImpl::Destroy(first);
  EXPECT_EQ(StderrOf(dir_.path() / "stderr", [&] { LoadTiff(); }), "") << "one factory lives";
  CLumoblitImpl::Destroy(second);
  // libtiff's own handler again: nothing points into an unloaded library.
  EXPECT_NE(StderrOf(dir_.path() / "stderr", [&] { LoadTiff(); }).find("65000"),
            std::string::npos);
}

}  // namespace
}  // namespace LM::library_messages
