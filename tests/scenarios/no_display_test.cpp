// A DISPLAY naming an X server that is not there: every program with a
// window says why it shows nothing and ends by itself, never by Qt's abort.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <QImage>
#include <gtest/gtest.h>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace {

using lumo::test::DesktopSession;

TEST(NoDisplay, EveryProgramRefusesWithItsReason) {
  lumo::test::ScopedTempDir dir;
  const std::filesystem::path picture = dir.path() / "a.png";
  QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(picture.string()));
  DesktopSession::WriteUserIni();
  const std::vector<std::pair<std::string, std::string>> gone = {
      {"DISPLAY", ":4399"}, {"QT_QPA_PLATFORM", ""}, {"WAYLAND_DISPLAY", ""}};
  const std::string reason = "the X display \":4399\" cannot be opened";

  const struct {
    const char* program;
    std::vector<std::string> args;
  } programs[] = {
      {"Imagebox", {"--FastOpen=" + picture.string()}},
      {"Updater", {}},
      {"Lumoprefs", {}},
      {"Lumosnap", {"-open"}},
  };
  DesktopSession desktop;  // only starts and reaps the programs here
  for (const auto& p : programs) {
    SCOPED_TRACE(p.program);
    const std::filesystem::path output = dir.path() / (std::string(p.program) + ".out");
    const pid_t pid = desktop.StartProgram(p.program, p.args, gone, output);
    ASSERT_GT(pid, 0);
    EXPECT_NE(desktop.WaitExit(pid), -1) << "ended by a signal or hung";
    std::ifstream in(output);
    const std::string printed((std::istreambuf_iterator<char>(in)), {});
    const bool said = !DesktopSession::LogLines(pid, reason).empty() ||
                      printed.find(reason) != std::string::npos;
    EXPECT_TRUE(said) << printed;
  }
}

}  // namespace
