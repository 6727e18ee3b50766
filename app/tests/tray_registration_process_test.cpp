// Closing to the tray through the real launcher, under an Xvfb and a
// private session bus of the test's own. With a status-notifier watcher on
// that bus (served here), the closed window hides and its item registers
// with the window's title as its tip, and it leaves when the viewer ends;
// with no watcher, or one no host registered with, there is no tray, and
// closing ends the viewer instead.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QImage>
#include <QStringList>
#include <gtest/gtest.h>

#include "platform/base/logging.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_env.h"
#include "tests/support/tray_watcher.h"
#include "tests/support/xvfb_server.h"
#include "tests/support/test_skip.h"

extern char** environ;

namespace {

using lumo::test::OnPath;
using lumo::test::ScopedEnv;
using lumo::test::StartProcess;

namespace fs = std::filesystem;

// Only keeps a broken build from hanging the run; nothing is timed.
constexpr auto kBound = std::chrono::seconds(30);

// Runs the test's D-Bus side (the watcher) while it waits.
template <typename Done>
bool WaitUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

int Wait(pid_t pid) {
  int status = 0;
  const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The last line of the process's log holding the text, once one is there.
std::string WaitForLine(const fs::path& log, pid_t pid, const std::string& text) {
  const std::string tag = " " + std::to_string(pid) + ":";
  std::string found;
  WaitUntil([&] {
    std::ifstream in = lumo::test::OpenLogOfThisRun(log);
    for (std::string line; std::getline(in, line);)
      if (line.find(tag) != std::string::npos && line.find(text) != std::string::npos)
        found = line;
    return !found.empty();
  });
  return found;
}

// A session bus of the test's own, so no desktop's tray takes part.
class PrivateBus {
 public:
  PrivateBus() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // It says on every start that it may not raise its descriptor limit.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_ = StartProcess(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c = 0;
      if (read(fds[0], &c, 1) != 1) break;
      if (c == '\n') break;
      address_ += c;
    }
    close(fds[0]);
  }
  ~PrivateBus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  const std::string& Address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// The title of the item's tooltip (icon name, pixmaps, title, text).
QString ToolTipTitle(const QDBusConnection& bus, const QString& item) {
  QDBusMessage get = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("ToolTip");
  const QDBusMessage reply = bus.call(get);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  const QDBusArgument tip = reply.arguments()[0].value<QDBusVariant>().variant().value<QDBusArgument>();
  QString icon, title, text;
  tip.beginStructure();
  tip >> icon;
  tip.beginArray();
  while (!tip.atEnd()) {
    int width = 0, height = 0;
    QByteArray pixels;
    tip.beginStructure();
    tip >> width >> height >> pixels;
    tip.endStructure();
  }
  tip.endArray();
  tip >> title >> text;
  tip.endStructure();
  return title;
}

class TrayRegistrationProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "tray_registration_process_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
  }

  void SetUp() override {
    if (lumo::test::ToolMissing("Xvfb") || lumo::test::ToolMissing("dbus-daemon"))
      GTEST_SKIP() << "needs Xvfb and dbus-daemon";
    const char* built = std::getenv("LUMO_BIN_DIR");
    ASSERT_TRUE(built && fs::exists(fs::path(built) / "Imagebox"));
    bin = built;
    log = logging::ChooseLogFile(bin);
    ASSERT_FALSE(log.empty());
    machine.emplace("LUMO_MACHINE_CONFIG_DIR", (lumo::test::SandboxRoot() / "machine").string());
    // Closing goes to the tray rather than ending the viewer.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(config);
    fs::create_directories(fs::path(config) / "LumoImageboxUser");
    std::ofstream(fs::path(config) / "LumoImageboxUser" / "LumoImageboxUser.ini")
        << "[AppConfig]\nIsFirstUse=0\nIsCloseAppSoftStatus=0\n";
    picture = pictures.path() / "tray.png";
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
    std::string error;
    ASSERT_TRUE(x.Start(1024, 768, &error)) << error;
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
  }

  // Starts a viewer that closes its window once it showed the picture;
  // a second start (EndViewer) ends it.
  pid_t StartClosingViewer() {
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    ScopedEnv exitAfter("LUMO_MAIN_FRAME_EXIT_AFTER", "2");
    ScopedEnv keys("LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", "Click:btn_close");
    return StartProcess({(bin / "Imagebox").string(), "--FastOpen=" + picture.string()});
  }

  void EndViewer(pid_t viewer) {
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    const pid_t second =
        StartProcess({(bin / "Imagebox").string(), "--FastOpen=" + picture.string()});
    ASSERT_GT(second, 0);
    EXPECT_EQ(Wait(second), 0);
    EXPECT_EQ(Wait(viewer), 0);
  }

  fs::path bin;
  fs::path log;
  fs::path picture;
  std::optional<ScopedEnv> machine;
  lumo::test::ScopedTempDir pictures;
  lumo::test::XvfbServer x;
  PrivateBus bus;
};

TEST_F(TrayRegistrationProcessTest, ClosedWindowRegistersItsItemWithAWatcherAndTakesItAlong) {
  lumo::test::ServedTrayWatcher served(QString::fromStdString(bus.Address()), "watcher");
  ASSERT_TRUE(served.ok()) << served.error().toStdString();
  QDBusConnection& connection = served.connection();
  const lumo::test::FakeTrayWatcher& watcher = served.watcher;

  const pid_t viewer = StartClosingViewer();
  ASSERT_GT(viewer, 0);
  ASSERT_TRUE(WaitUntil([&] { return !watcher.items.isEmpty(); }))
      << "no item registered with the watcher";
  // Items name themselves by a bus name of their own or by their
  // connection's; either way it belongs to the viewer.
  const QString item = watcher.items.first();
  EXPECT_EQ(watcher.items.size(), 1);
  EXPECT_EQ(connection.interface()->servicePid(item).value(), static_cast<uint>(viewer))
      << item.toStdString();

  // The closed window is hidden, not minimised, and the item's tip is its
  // title.
  const std::string closed = WaitForLine(log, viewer, "; window hidden");
  ASSERT_FALSE(closed.empty()) << "the window was not hidden to the tray";
  const std::string tag = "; title ";
  const size_t at = closed.find(tag);
  const std::string title = closed.substr(at + tag.size(), closed.rfind("; window") - at - tag.size());
  ASSERT_FALSE(title.empty()) << closed;
  EXPECT_EQ(ToolTipTitle(connection, item).toStdString(), title);

  EndViewer(viewer);
  EXPECT_FALSE(connection.interface()->isServiceRegistered(item).value()) << "the item stayed";
}

TEST_F(TrayRegistrationProcessTest, WithoutAHostClosingEndsTheViewer) {
  // A watcher that no host has registered with shows nothing either.
  lumo::test::ServedTrayWatcher served(QString::fromStdString(bus.Address()), "hostless",
                                       /*hostRegistered=*/false);
  ASSERT_TRUE(served.ok()) << served.error().toStdString();
  for (bool withWatcher : {true, false}) {
    SCOPED_TRACE(withWatcher ? "watcher without a host" : "no watcher");
    if (!withWatcher) served.Withdraw();
    const pid_t viewer = StartClosingViewer();
    ASSERT_GT(viewer, 0);
    EXPECT_EQ(Wait(viewer), 0) << "closing did not end the viewer";
    EXPECT_TRUE(served.watcher.items.isEmpty());
  }
}

}  // namespace
