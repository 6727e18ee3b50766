// The programs themselves: Lumopeek as the file manager runs it, and a
// running Lumoprefs as a second start and the viewer meet it.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QImage>
#include <QProcessEnvironment>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "common/config_refresh_notice.h"
#include "common/hwnd_share.h"
#include "common/native_path.h"
#include "common/user_config.h"
#include "config/thumbnailer_entry.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

fs::path BinDir() { return fs::path(std::getenv("LUMO_BIN_DIR")); }

void EnsureApp() {
  static int argc = 1;
  static char name[] = "config_prefs_process_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string BigEndian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string Chunk(const std::string& type, const std::string& data) {
  return BigEndian(static_cast<std::uint32_t>(data.size())) + type + data +
         BigEndian(Crc32(type + data));
}

// A PNG header that declares width x height and holds no pixels.
std::string DeclaredPng(std::uint32_t width, std::uint32_t height) {
  const std::string ihdr = BigEndian(width) + BigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IEND", "");
}

// The thumbnailer's Exec line for `folder`, with the file manager's fields
// filled in, split by the entry's quoting rules.
QStringList ExecFor(const fs::path& folder, int size, const fs::path& in, const fs::path& out) {
  const std::string text = LM::ThumbnailerEntry(LM::FromNativePath(folder.string())).BuildText();
  const size_t at = text.find("\nExec=") + 6;
  QStringList argv = QProcess::splitCommand(
      QString::fromStdString(text.substr(at, text.find('\n', at) - at)));
  for (QString& arg : argv) {
    if (arg == u"%s") arg = QString::number(size);
    else if (arg == u"%i") arg = QString::fromStdString(in.string());
    else if (arg == u"%o") arg = QString::fromStdString(out.string());
  }
  return argv;
}

int RunArgv(const QStringList& argv) {
  QProcess process;
  process.start(argv.front(), argv.mid(1));
  if (!process.waitForFinished(30000)) return -1;
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TEST(PrefsProcessTest, ThumbnailerFromAnOddProgramFolder) {
  EnsureApp();
  lumo::test::ScopedTempDir dir;
  const fs::path folder = dir.path() / "a b'c";
  fs::create_directories(folder);
  fs::copy_file(BinDir() / "Lumopeek", folder / "Lumopeek");

  QImage picture(300, 120, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const fs::path png = dir.path() / "in put.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(png.string())));
  const fs::path thumb = dir.path() / "thumb.png";
  const QStringList argv = ExecFor(folder, 64, png, thumb);
  ASSERT_EQ(argv.size(), 5) << argv.join(u'|').toStdString();
  ASSERT_EQ(RunArgv(argv), 0);
  QImage made;
  ASSERT_TRUE(made.load(QString::fromStdString(thumb.string()), "PNG"));
  EXPECT_EQ(made.width(), 64);
  EXPECT_NEAR(made.height(), 26, 1);

  // A header declaring 10^10 pixels is refused before any pixel is read;
  // neither a damaged file nor a missing one leaves an output behind.
  const fs::path huge = dir.WriteFile("huge.png", DeclaredPng(100000, 100000));
  const fs::path damaged = dir.WriteFile("damaged.png", "\x89PNG not really");
  // Named like pictures, but a read would wait for a writer or never end:
  // refused at once.
  const fs::path fifo = dir.path() / "fifo.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path device = dir.path() / "device.png";
  fs::create_symlink("/dev/zero", device);
  for (const fs::path& input : {huge, damaged, dir.path() / "missing.png", fifo, device}) {
    const fs::path out = dir.path() / "refused.png";
    EXPECT_EQ(RunArgv(ExecFor(folder, 64, input, out)), 1) << input;
    EXPECT_FALSE(fs::exists(out)) << input;
  }
}

std::string ReadLog() {
  std::ifstream in = lumo::test::OpenLogOfThisRun(BinDir() / "debug.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool LogHas(qint64 pid, const std::string& message) {
  const std::string prefix = " " + std::to_string(pid) + ":";
  for (int i = 0; i < 250; ++i) {
    std::istringstream lines(ReadLog());
    for (std::string line; std::getline(lines, line);)
      if (line.find(prefix) != std::string::npos && line.find(message) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool WaitForPublished() {
  for (int i = 0; i < 200; ++i) {
    LM::CHwndShare share;
    std::wstring channel;
    if (share.OpenExisting() && share.WaitAndRead(&channel, 100)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// One settings program: a second start raises it and ends, the viewer's
// notice reaches it without an ini being written; once it is gone the
// notice saves the ini itself.
TEST(PrefsProcessTest, SecondStartAndRefreshNotice) {
  EnsureApp();
  LM::CUserConfig& config = *LM::CUserConfig::GetInstance();
  config.Init();
  const fs::path ini = LM::ToNativePath(config.GetUserIniPath());
  fs::remove(ini);

  QProcess first;
  first.start(QString::fromStdString((BinDir() / "Lumoprefs").string()), {});
  ASSERT_TRUE(first.waitForStarted());
  ASSERT_TRUE(WaitForPublished());

  EXPECT_EQ(LM::NotifyConfigRefresh(config), LM::ConfigRefreshOutcome::kSettingsProgramNotified);
  EXPECT_FALSE(fs::exists(ini));

  QProcess second;
  second.start(QString::fromStdString((BinDir() / "Lumoprefs").string()), {});
  ASSERT_TRUE(second.waitForFinished(6000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(LogHas(first.processId(), "Raised by a second start"));
  EXPECT_EQ(first.state(), QProcess::Running);

  first.terminate();
  ASSERT_TRUE(first.waitForFinished(10000));
  EXPECT_EQ(LM::NotifyConfigRefresh(config, 500, 500), LM::ConfigRefreshOutcome::kSavedIni);
  EXPECT_TRUE(fs::exists(ini));
}

// Without a window system the program logs why and ends with 0, and the
// name is free again for the next start.
TEST(PrefsProcessTest, NoWindowSystemEndsQuietly) {
  EnsureApp();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
  for (int start = 0; start < 2; ++start) {
    QProcess prefs;
    prefs.setProcessEnvironment(env);
    prefs.start(QString::fromStdString((BinDir() / "Lumoprefs").string()), {});
    ASSERT_TRUE(prefs.waitForStarted());
    const qint64 pid = prefs.processId();
    ASSERT_TRUE(prefs.waitForFinished(10000));
    EXPECT_EQ(prefs.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(prefs.exitCode(), 0);
    EXPECT_TRUE(LogHas(pid, "No window system"));
  }
}

}  // namespace
