// A person's path under a real X server: the viewer zooms with the wheel,
// the settings program switches the wheel to paging, and the same viewer
// pages with the next turn. Then sequences of the settings program's
// commands, each checked against its page, the desktop's choices
// (mimeapps.list) and the live settings the running viewer reads.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "common/config_refresh_notice.h"
#include "common/hwnd_share.h"
#include "common/user_config.h"
#include "platform/win/shell/tests/private_session_bus.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"
#include "tests/support/xvfb_server.h"

namespace {

namespace fs = std::filesystem;

fs::path BinDir() { return fs::path(std::getenv("LUMO_BIN_DIR")); }

// Whether a started program has ended: a wait for its window or its log
// stops then. QProcess learns of the end only when asked, with no event loop.
bool Ended(QProcess& program) {
  return program.state() == QProcess::NotRunning || program.waitForFinished(0);
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "config_prefs_end_to_end_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    if (lumo::test::ToolMissing("xdotool") || lumo::test::ToolMissing("Xvfb"))
      GTEST_SKIP() << "xdotool or Xvfb missing (scripts/install-deps.sh installs them)";
    std::string error;
    ASSERT_TRUE(x_.Start(1024, 768, &error)) << error;
    env_ = QProcessEnvironment::systemEnvironment();
    env_.remove("QT_QPA_PLATFORM");
    env_.remove("WAYLAND_DISPLAY");
    env_.insert("DISPLAY", QString::fromStdString(x_.display()));
    env_.insert("LUMO_MACHINE_CONFIG_DIR",
                QString::fromStdString((lumo::test::SandboxRoot() / "machine").string()));
  }

  std::string Tool(const QStringList& args) {
    QProcess tool;
    tool.setProcessEnvironment(env_);
    tool.start("xdotool", args);
    tool.waitForFinished(10000);
    return tool.readAllStandardOutput().trimmed().toStdString();
  }
  // Starts the viewer on `picture` with `ini` as the user's settings; the
  // window showing it, or empty.
  std::string StartViewer(QProcess& viewer, const fs::path& picture, const std::string& ini) {
    const fs::path ini_folder = fs::path(std::getenv("XDG_CONFIG_HOME")) / "LumoImageboxUser";
    fs::create_directories(ini_folder);
    std::ofstream(ini_folder / "LumoImageboxUser.ini") << ini;
    viewer.setProcessEnvironment(env_);
    viewer.start(QString::fromStdString((BinDir() / "Imagebox").string()),
                 {QString::fromStdString("--FastOpen=" + picture.string())});
    if (!viewer.waitForStarted()) return {};
    const QString name = QRegularExpression::escape(QString::fromStdString(picture.filename().string()));
    std::string window;
    for (int i = 0; i < 1200 && window.empty() && !Ended(viewer); ++i) {
      window = Tool({"search", "--onlyvisible", "--name", name});
      if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return window.substr(0, window.find('\n'));
  }
  // The title of `window` once it holds `text`; what it holds otherwise.
  std::string WaitForTitle(const std::string& window, const std::string& text) {
    std::string title;
    for (int i = 0; i < 600; ++i) {
      title = Tool({"getwindowname", QString::fromStdString(window)});
      if (title.find(text) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return title;
  }
  // A real turn at the pointer: events sent to a window are marked as
  // synthetic, and Qt does not take those.
  void WheelTowardsUser(const std::string& window) {
    Tool({"mousemove", "--window", QString::fromStdString(window), "300", "200", "click", "5"});
  }

  lumo::test::XvfbServer x_;
  QProcessEnvironment env_;
};

std::string UserIniText() {
  std::ifstream in(fs::path(std::getenv("XDG_CONFIG_HOME")) / "LumoImageboxUser" /
                   "LumoImageboxUser.ini");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(EndToEndTest, WheelModeChangedInTheSettingsActsInTheRunningViewer) {
  lumo::test::ScopedTempDir pictures;
  for (const char* name : {"a.png", "b.png", "c.png"}) {
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString((pictures.path() / name).string())));
  }
  QProcess viewer;
  const std::string window = StartViewer(viewer, pictures.path() / "a.png",
                                         "[AppConfig]\nMouseWheelStatus=2\nIsFirstUse=0\n");
  ASSERT_FALSE(window.empty()) << "the viewer showed no a.png";

  WheelTowardsUser(window);
  // The viewer takes its input in order: once a key pressed after the turn
  // has stepped to b.png, the turn was handled, and in zoom mode it kept
  // a.png (a turn that paged would have made the key step to c.png). No
  // wait for time: on a busy machine the turn may be handled seconds late,
  // after the settings program below changed the mode.
  Tool({"windowfocus", "--sync", QString::fromStdString(window), "key", "Right"});
  const std::string stepped = WaitForTitle(window, "b.png");
  ASSERT_NE(stepped.find("b.png"), std::string::npos) << "zoom mode keeps the picture: " << stepped;
  Tool({"windowfocus", "--sync", QString::fromStdString(window), "key", "Left"});
  ASSERT_NE(WaitForTitle(window, "a.png").find("a.png"), std::string::npos);

  QProcess prefs;
  QProcessEnvironment prefs_env = env_;
  prefs_env.insert("LUMO_PREFS_CLICKS", "option_habit,radio_mouse_wheel_nextpage,btn_ok");
  prefs.setProcessEnvironment(prefs_env);
  prefs.start(QString::fromStdString((BinDir() / "Lumoprefs").string()), {});
  ASSERT_TRUE(prefs.waitForFinished(60000));
  EXPECT_EQ(prefs.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(prefs.exitCode(), 0);
  EXPECT_NE(UserIniText().find("MouseWheelStatus=1"), std::string::npos) << UserIniText();

  WheelTowardsUser(window);
  EXPECT_NE(WaitForTitle(window, "b.png").find("b.png"), std::string::npos);

  viewer.terminate();
  viewer.waitForFinished(10000);
}

// The type's first default in the user's mimeapps.list; empty when none.
std::string UserChosenFor(const std::string& type) {
  std::ifstream in(fs::path(std::getenv("XDG_CONFIG_HOME")) / "mimeapps.list");
  bool defaults = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '[') defaults = line == "[Default Applications]";
    else if (defaults && line.rfind(type + "=", 0) == 0) {
      const std::string ids = line.substr(type.size() + 1);
      return ids.substr(0, ids.find(';'));
    }
  }
  return {};
}

// "key=value" in the user ini, on a line of its own.
bool UserIniHas(const std::string& line) { return ("\n" + UserIniText() + "\n").find("\n" + line + "\n") != std::string::npos; }

bool HookLogHas(qint64 pid, const std::string& message) {
  std::ifstream in = lumo::test::OpenLogOfThisRun(BinDir() / "debug.log");
  const std::string prefix = " " + std::to_string(pid) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.find(prefix) != std::string::npos && line.find(message) != std::string::npos) return true;
  return false;
}

struct Sequence {
  const char* what;
  const char* clicks;  // LUMO_PREFS_CLICKS, ending the dialog
  std::vector<std::string> ticked, unticked;  // boxes the page shows ("?name" in clicks)
  std::vector<std::string> ours, not_ours;    // types whose default is the viewer, or is not
  std::vector<std::string> ini;               // lines the user ini holds afterwards
  std::vector<std::pair<int, int>> live;      // shared bytes the running viewer reads
};

constexpr int kWheel = 10, kDeleteTip = 11, kPng = 22;

TEST_F(EndToEndTest, SequencesKeepPageDesktopAndViewerInAgreement) {
  lumo::test::PrivateSessionBus bus;
  env_.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")));
  // Only the system's MIME database: the viewer's entry is the one program.
  env_.insert("XDG_DATA_DIRS", "/usr/share");
  lumo::test::ScopedTempDir pictures;
  QImage picture(320, 240, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  ASSERT_TRUE(picture.save(QString::fromStdString((pictures.path() / "a.png").string())));
  fs::remove(fs::path(std::getenv("XDG_CONFIG_HOME")) / "mimeapps.list");
  QProcess viewer;
  const std::string window =
      StartViewer(viewer, pictures.path() / "a.png",
                  "[AppConfig]\nMouseWheelStatus=2\nDelFileToTipsDlg=1\nIsFirstUse=0\n");
  ASSERT_FALSE(window.empty()) << "the viewer showed no a.png";
  // The live settings, as the viewer has them.
  LM::CUserConfig& live = *LM::CUserConfig::GetInstance();
  live.Init();
  ASSERT_EQ(live.GetValue(kWheel), 2);

  const Sequence sequences[] = {
      {"tick, OK", "option_file_association,PNG,btn_ok", {}, {}, {"image/png"}, {"image/gif"}, {"PNG=1"},
       {{kPng, 1}}},
      {"tick, Apply, tick, Close while the first job runs",
       "option_file_association,GIF,btn_apply,JPG,btn_close", {}, {}, {"image/gif", "image/jpeg", "image/png"},
       {}, {"GIF=1", "JPG=1"}, {}},
      {"the page shows what the desktop records", "option_file_association,?PNG,?GIF,?JPG,?BMP,btn_cancel",
       {"PNG", "GIF", "JPG"}, {"BMP"}, {"image/png"}, {}, {}, {}},
      {"untick the default viewer", "?check_default_see_pic,check_default_see_pic,btn_ok",
       {"check_default_see_pic"}, {}, {}, {"image/png", "image/gif", "image/jpeg"}, {"PNG=0", "GIF=0"},
       {{kPng, 0}}},
      {"the page follows", "option_file_association,?PNG,?GIF,?check_default_see_pic,btn_cancel", {},
       {"PNG", "GIF", "check_default_see_pic"}, {}, {"image/png"}, {}, {}},
      {"tick again, OK registers again", "option_file_association,PNG,btn_ok", {}, {}, {"image/png"}, {},
       {"PNG=1"}, {}},
      {"restore all, Cancel", "btn_all_default,option_file_association,?PNG,btn_cancel", {}, {"PNG"},
       {"image/png"}, {}, {"MouseWheelStatus=2", "DelFileToTipsDlg=1", "PNG=1"},
       {{kWheel, 2}, {kDeleteTip, 1}, {kPng, 1}}},
      {"restore the page, OK", "option_habit,btn_current_default,btn_ok", {}, {}, {"image/png"}, {},
       {"MouseWheelStatus=1", "DelFileToTipsDlg=0"}, {{kWheel, 1}, {kDeleteTip, 0}}},
  };
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.what);
    QProcess prefs;
    QProcessEnvironment prefs_env = env_;
    prefs_env.insert("LUMO_PREFS_CLICKS", sequence.clicks);
    prefs.setProcessEnvironment(prefs_env);
    prefs.start(QString::fromStdString((BinDir() / "Lumoprefs").string()), {});
    ASSERT_TRUE(prefs.waitForStarted());
    const qint64 pid = prefs.processId();  // gone once it ended
    ASSERT_TRUE(prefs.waitForFinished(60000));
    ASSERT_EQ(prefs.exitCode(), 0);
    for (const std::string& box : sequence.ticked) EXPECT_TRUE(HookLogHas(pid, box + " is ticked")) << box;
    for (const std::string& box : sequence.unticked) EXPECT_TRUE(HookLogHas(pid, box + " is unticked")) << box;
    for (const std::string& type : sequence.ours) EXPECT_EQ(UserChosenFor(type), "LumoImagebox.desktop") << type;
    for (const std::string& type : sequence.not_ours) EXPECT_NE(UserChosenFor(type), "LumoImagebox.desktop") << type;
    for (const std::string& line : sequence.ini) EXPECT_TRUE(UserIniHas(line)) << line << "\n" << UserIniText();
    for (const auto& [id, value] : sequence.live) EXPECT_EQ(live.GetValue(id), value) << "setting " << id;
  }

  // The viewer changes a setting while the settings program is open and
  // leaves it to that program to store; Esc cancels the program's own edit
  // and keeps the viewer's change.
  QProcess prefs;
  QProcessEnvironment prefs_env = env_;
  prefs_env.insert("LUMO_PREFS_CLICKS", "option_habit,check_deletetips");
  prefs.setProcessEnvironment(prefs_env);
  prefs.start(QString::fromStdString((BinDir() / "Lumoprefs").string()), {});
  ASSERT_TRUE(prefs.waitForStarted());
  for (int i = 0; i < 600 && !Ended(prefs) &&
                  !HookLogHas(prefs.processId(), "Test hook: clicked check_deletetips");
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  live.SetMouseWheelStatus(2);
  ASSERT_EQ(LM::NotifyConfigRefresh(live), LM::ConfigRefreshOutcome::kSettingsProgramNotified);
  std::string dialog;
  for (int i = 0; i < 600 && dialog.empty() && !Ended(prefs); ++i) {
    dialog = Tool({"search", "--onlyvisible", "--pid", QString::number(prefs.processId())});
    if (dialog.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  dialog = dialog.substr(0, dialog.find('\n'));
  ASSERT_FALSE(dialog.empty());
  Tool({"windowfocus", "--sync", QString::fromStdString(dialog), "key", "Escape"});
  ASSERT_TRUE(prefs.waitForFinished(30000)) << "Esc did not end the dialog";
  EXPECT_TRUE(UserIniHas("MouseWheelStatus=2")) << UserIniText();
  EXPECT_TRUE(UserIniHas("DelFileToTipsDlg=0")) << "the dialog's own edit is not stored";
  EXPECT_EQ(live.GetValue(kDeleteTip), 0);

  viewer.terminate();
  viewer.waitForFinished(10000);
}

// A fresh profile: the preview box shows its setting's first value (on),
// so the first OK writes the thumbnailer entry; unticked, OK takes it away
// and the box shows off from then on.
TEST_F(EndToEndTest, ThePreviewBoxOnAFreshProfile) {
  lumo::test::PrivateSessionBus bus;
  env_.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")));
  env_.insert("XDG_DATA_DIRS", "/usr/share");
  // Nothing left of earlier runs: no live block (a runtime folder of its
  // own), no ini, no entry.
  lumo::test::ScopedTempDir runtime;
  fs::permissions(runtime.path(), fs::perms::owner_all, fs::perm_options::replace);
  env_.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
  fs::remove(fs::path(std::getenv("XDG_CONFIG_HOME")) / "LumoImageboxUser" / "LumoImageboxUser.ini");
  const fs::path entry = fs::path(std::getenv("XDG_DATA_HOME")) / "thumbnailers" / "LumoImagebox.thumbnailer";
  fs::remove(entry);

  struct Step {
    const char* clicks;
    bool ticked;      // what the box shows when the page opens
    bool entry_after;
    const char* ini;  // a line the user ini holds afterwards
  } const steps[] = {
      {"option_file_association,?check_openimagefastview,btn_ok", true, true, "IsEnableViewPlugins=1"},
      {"option_file_association,?check_openimagefastview,check_openimagefastview,btn_ok", true, false,
       "IsEnableViewPlugins=0"},
      {"option_file_association,?check_openimagefastview,btn_cancel", false, false, "IsEnableViewPlugins=0"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.clicks);
    QProcess prefs;
    QProcessEnvironment prefs_env = env_;
    prefs_env.insert("LUMO_PREFS_CLICKS", step.clicks);
    prefs.setProcessEnvironment(prefs_env);
    prefs.start(QString::fromStdString((BinDir() / "Lumoprefs").string()), {});
    ASSERT_TRUE(prefs.waitForStarted());
    const qint64 pid = prefs.processId();
    ASSERT_TRUE(prefs.waitForFinished(60000));
    ASSERT_EQ(prefs.exitCode(), 0);
    EXPECT_TRUE(HookLogHas(pid, std::string("check_openimagefastview is ") + (step.ticked ? "ticked" : "unticked")));
    EXPECT_EQ(fs::exists(entry), step.entry_after);
    EXPECT_TRUE(UserIniHas(step.ini)) << UserIniText();
  }
}

// OK is greyed while the store that Apply started runs: the hook's click on
// it does nothing and says so, and Close then ends the dialog.
TEST_F(EndToEndTest, TheHookDoesNotClickAGreyedButton) {
  lumo::test::PrivateSessionBus bus;
  QProcessEnvironment prefs_env = env_;
  prefs_env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")));
  prefs_env.insert("XDG_DATA_DIRS", "/usr/share");
  prefs_env.insert("LUMO_PREFS_CLICKS", "option_file_association,GIF,btn_apply,btn_ok,btn_close");
  QProcess prefs;
  prefs.setProcessEnvironment(prefs_env);
  prefs.start(QString::fromStdString((BinDir() / "Lumoprefs").string()), {});
  ASSERT_TRUE(prefs.waitForStarted());
  const qint64 pid = prefs.processId();
  ASSERT_TRUE(prefs.waitForFinished(60000));
  EXPECT_EQ(prefs.exitCode(), 0);
  EXPECT_TRUE(HookLogHas(pid, "Test hook: clicked btn_apply"));
  EXPECT_TRUE(HookLogHas(pid, "Test hook: not clicked btn_ok: it is disabled"));
  EXPECT_FALSE(HookLogHas(pid, "Test hook: clicked btn_ok"));
  EXPECT_TRUE(HookLogHas(pid, "Test hook: clicked btn_close"));
}

}  // namespace
