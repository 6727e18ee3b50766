// The recommended programs' icons through the real launcher: a copy of the
// program folder with its own dat/qr.dat whose icons a loopback server
// serves. The first start caches the picture it was served and nothing for
// a 404 or a reply that is no picture; the next start asks only for what is
// still missing.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "common/dat_lib.h"
#include "common/native_path.h"
#include "platform/base/logging.h"
#include "tests/support/child_process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_env.h"

extern char** environ;

namespace {

using lumo::test::StartProcess;

namespace fs = std::filesystem;

// Only keeps a broken build from hanging the run; nothing is timed.
constexpr auto kBound = std::chrono::seconds(30);

template <typename Done>
bool WaitUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string PngBytes() {
  QImage icon(24, 24, QImage::Format_ARGB32);
  icon.fill(QColor(30, 144, 255));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  icon.save(&buffer, "PNG");
  return bytes.toStdString();
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WritePackedList(const fs::path& path, const std::string& xml) {
  fs::create_directories(path.parent_path());
  LM::DatLibDescription packed;
  packed.payload = xml.data();
  packed.payload_size = static_cast<uint32_t>(xml.size());
  packed.key = 0x21;
  ASSERT_TRUE(LM::DatLib::WriteFile(LM::FromNativePath(path.string()), packed));
}

size_t RequestsFor(const lumo::test::HttpTestServer& server, const std::string& path) {
  size_t count = 0;
  for (const lumo::test::HttpTestRequest& request : server.Requests())
    count += request.path.rfind(path + "?", 0) == 0;
  return count;
}

std::string Soft(const std::string& id, const std::string& icon, const std::string& file) {
  return "<Soft id=\"" + id + "\"><Icon>" + icon + "</Icon><FileName>" + file +
         "</FileName><DisplayName>" + file + "</DisplayName><Url>http://127.0.0.1/</Url>"
         "<IsDownload>0</IsDownload></Soft>";
}

TEST(RecommendIconsProcessTest, ServedIconIsCachedOnceAndFailuresLeaveNothing) {
  const char* built = std::getenv("LUMO_BIN_DIR");
  ASSERT_TRUE(built && fs::exists(fs::path(built) / "Imagebox"));
  lumo::test::ScopedTempDir copy;
  const fs::path bin = copy.path() / "bin";
  fs::copy(built, bin, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const std::string machine = (lumo::test::SandboxRoot() / "machine").string();
  setenv("LUMO_MACHINE_CONFIG_DIR", machine.c_str(), 1);

  lumo::test::HttpTestServer server(false);
  const std::string png = PngBytes();
  server.Route("/good.png", lumo::test::HttpTestReply::Body(png));
  server.Route("/missing.png", lumo::test::HttpTestReply::Body("gone", 404));
  server.Route("/text.png", lumo::test::HttpTestReply::Body("<html>not a picture</html>"));
  WritePackedList(bin / "dat" / "qr.dat",
                  "<Main>" + Soft("1", server.Url("/missing.png"), "missing") +
                      Soft("2", server.Url("/text.png"), "text") +
                      Soft("3", server.Url("/good.png"), "good") + "</Main>");

  const char* data_home = std::getenv("XDG_DATA_HOME");
  ASSERT_TRUE(data_home);
  const fs::path cache = fs::path(data_home) / "LumoImagebox" / "User";
  fs::remove(cache / "good.png");

  lumo::test::ScopedTempDir pictures;
  const fs::path a = pictures.path() / "a.png";
  ASSERT_TRUE(QImage::fromData(QByteArray::fromStdString(png)).save(
      QString::fromStdString(a.string())));

  const pid_t first = StartProcess({(bin / "Imagebox").string(), "--FastOpen=" + a.string()});
  ASSERT_GT(first, 0);
  // The worker takes the icons in no set order: wait for all three asked
  // and the served one stored.
  const bool cached = WaitUntil([&] {
    return RequestsFor(server, "/missing.png") == 1 && RequestsFor(server, "/text.png") == 1 &&
           fs::exists(cache / "good.png");
  });
  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
  ASSERT_TRUE(cached) << "no icon reached " << cache;
  EXPECT_EQ(ReadAll(cache / "good.png"), png);
  EXPECT_FALSE(fs::exists(cache / "missing.png"));
  EXPECT_FALSE(fs::exists(cache / "text.png"));
  EXPECT_EQ(RequestsFor(server, "/missing.png"), 1u);
  EXPECT_EQ(RequestsFor(server, "/text.png"), 1u);
  EXPECT_EQ(RequestsFor(server, "/good.png"), 1u);

  // The next start asks again for the two it could not cache, and only for
  // them: a cached icon is never queued.
  const pid_t second = StartProcess({(bin / "Imagebox").string(), "--FastOpen=" + a.string()});
  ASSERT_GT(second, 0);
  const bool asked = WaitUntil([&] {
    return RequestsFor(server, "/missing.png") == 2 && RequestsFor(server, "/text.png") == 2;
  });
  kill(second, SIGKILL);
  waitpid(second, nullptr, 0);
  EXPECT_TRUE(asked);
  EXPECT_EQ(RequestsFor(server, "/good.png"), 1u);
  EXPECT_EQ(ReadAll(cache / "good.png"), png);
  EXPECT_FALSE(fs::exists(cache / "missing.png"));
  EXPECT_FALSE(fs::exists(cache / "text.png"));
}

}  // namespace
