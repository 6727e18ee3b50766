/*
 * Drives the updater's notice dialog against a local HTTPS test server and checks what it shows.
 * Suite setup writes a Config.ini naming the server's CA file and serves a description that offers
 * 1.0.1.2004 with a shell-script installer. Each test builds a fresh CUpdateController and
 * CMainDlg, and the installer starter only records the path and whether the file was judged
 * runnable. Tests pump the Qt event loop until the dialog shows a result, or send it
 * WM_UPDATE_RESULT and WM_UPDATE_PROGRESS directly, and compare the texts of named child controls
 * in English and Chinese. A second fixture points the controller at a socket that accepts a
 * connection but never answers, to test closing in the middle of a check.
 */
#include "updater/main_dlg.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "common/lang_manager.h"
#include "common/profile_service.h"
#include "common/string_conversion.h"
#include "common/tests/ui_package_env.h"
#include "platform/soui/s_progress.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/ui/window_messages.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_env.h"
#include "updater/update_controller.h"
#include "updater/updater_runners.h"


namespace {

namespace fs = std::filesystem;
using lumo::test::HttpTestReply;
using lumo::test::HttpTestServer;
using lumo::test::ScopedTempDir;

// Widens each byte to one wide character, so it suits ASCII text such as the test server's URLs.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string ReadAllText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Pumps Qt events in slices of up to 5 ms until done holds or 20 s pass, then asks done once more,
// so a condition met during the last slice still counts.
bool WaitUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(20000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// Hashes with SHA-256 and writes the digest as lower-case hex, high nibble first, two digits per
// byte: a byte 0xAB becomes "ab".
std::string Sha256(const std::string& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &size, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < size; ++i) text += {kHex[out[i] >> 4], kHex[out[i] & 15]};
  return text;
}

// Pairs a check result with the exact English text that CheckResultText must give for it.
struct OutcomeText {
  UpdateCheck check;
  std::wstring text;  // in English
};

// A newer version 2.0.0.1 that cannot be installed here.
UpdateCheck BlockedCheck(InstallerFailure blocker) {
  UpdateCheck check;
  check.result = kUpdateNotInstallable;
  check.remote = CVersion(L"2.0.0.1");
  check.blocker = blocker;
  return check;
}

// Every outcome without an update button, with what the notice says.
std::vector<OutcomeText> OutcomesWithoutAButton() {
  // Builds a failed check; the status stays -1 except for the HTTP status case.
  auto failed = [](CheckFailure failure, DescriptionProblem problem = DescriptionProblem::kNone,
                   std::int32_t status = -1) {
    UpdateCheck check;
    check.failure = failure;
    check.problem = problem;
    check.status_code = status;
    return check;
  };
  auto blocked = BlockedCheck;
  // A check whose published version string could not be read; the raw string is kept so the notice
  // can quote it.
  auto unreadable = [](const std::string& published) {
    UpdateCheck check;
    check.failure = CheckFailure::kUnreadableVersion;
    check.record.ver = published;
    return check;
  };
  UpdateCheck latest;
  latest.result = kUpdateNotNewer;
  // The 40-nines case shows that an overlong version is quoted as its first 24 characters followed
  // by an ellipsis. kNotWellFormed, kInvalidUtf8 and kTooDeep share one text, and kNoRoot and
  // kNoData share another.
  return {
      {latest, L"You have the latest version."},
      {failed(CheckFailure::kNoServer),
       L"No update server is set, so updates are not checked. An administrator can set one as "
       L"UpdateServer in Config.ini."},
      {failed(CheckFailure::kMalformedServer),
       L"The update server setting is not an http or https address, so updates are not checked."},
      {failed(CheckFailure::kUnreachable),
       L"Cannot reach the update server. Check the network connection and try again."},
      {failed(CheckFailure::kTimedOut),
       L"The update server did not answer in time. Please try again later."},
      {failed(CheckFailure::kCertificate),
       L"The update server's certificate is not trusted, so nothing was checked."},
      {failed(CheckFailure::kHttpStatus, DescriptionProblem::kNone, 404),
       L"The update server answered with error 404. Please try again later."},
      {failed(CheckFailure::kTransfer), L"Network error. Please try again later."},
      {failed(CheckFailure::kDescription, DescriptionProblem::kNotWellFormed),
       L"The update description sent by the server is damaged and cannot be read."},
      {failed(CheckFailure::kDescription, DescriptionProblem::kInvalidUtf8),
       L"The update description sent by the server is damaged and cannot be read."},
      {failed(CheckFailure::kDescription, DescriptionProblem::kTooDeep),
       L"The update description sent by the server is damaged and cannot be read."},
      {failed(CheckFailure::kDescription, DescriptionProblem::kNoRoot),
       L"The update server's answer is not an update description."},
      {failed(CheckFailure::kDescription, DescriptionProblem::kNoData),
       L"The update server's answer is not an update description."},
      {unreadable("2.x"),
       L"The update server's version number \"2.x\" cannot be read, so no update was looked for."},
      {unreadable(std::string(40, '9')),
       L"The update server's version number \"" + std::wstring(24, L'9') +
           L"…\" cannot be read, so no update was looked for."},
      {blocked(InstallerFailure::kNotOverHttps),
       L"Version 2.0.0.1 is available but cannot be installed here: its description did not "
       L"come over a secure connection."},
      {blocked(InstallerFailure::kNoLinuxInstaller),
       L"Version 2.0.0.1 is available but cannot be installed here: no installer for Linux is "
       L"published."},
      {blocked(InstallerFailure::kUnverifiable),
       L"Version 2.0.0.1 is available but cannot be installed here: its installer has no usable "
       L"checksum to verify it."},
  };
}

class MainDlgTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite. The folders are a function-local static, so they outlive every
  // test. The served description names 1.0.1.2004, one above the local version set in SetUp, and
  // carries the installer's SHA-256 as linuxhash.
  static void SetUpTestSuite() {
    server_ = new HttpTestServer(/*tls=*/true);
    static ScopedTempDir folders;
    fs::create_directories(folders.path() / "program");
    std::ofstream(folders.path() / "program" / "Config.ini")
        << "[ProConfig]\nCaFile=" << server_->ca_file().string() << "\n";
    ASSERT_TRUE(ProfileService::GetInstance()->Init((folders.path() / "data").wstring(),
                                                    (folders.path() / "program").wstring(), L""));
    server_->Route("/files/app.exe", HttpTestReply::Body(kInstaller));
    server_->Route("/update/spupd.dat",
                   HttpTestReply::Body("<update><ver>1.0.1.2004</ver><linuxurl>" +
                                       server_->Url("/files/app.exe") + "</linuxurl><linuxhash>" +
                                       Sha256(kInstaller) + "</linuxhash></update>"));
  }
  static void TearDownTestSuite() { delete server_; }

  // The tests wait for a check result without starting a check themselves, so the check begins
  // while the dialog is created, initialised or shown. The controller's server, local version and
  // starter are therefore set first.
  void SetUp() override {
    ASSERT_TRUE(ui_test::UseLanguage("English"));
    app_ = ui_test::MakePackageApp("updater");
    ASSERT_NE(app_, nullptr);
    controller_.SetServerForTesting(ServerBase());
    controller_.SetLocalVersionForTesting(L"1.0.1.2003");
    // Stands in place of running the installer: it records the stored path, whether the controller
    // judged it runnable, and how often it was called.
    controller_.SetInstallerStarterForTesting([this](const std::string& path, bool runnable) {
      started_path_ = path;
      started_runnable_ = runnable;
      ++starts_;
    });
    dialog_ = std::make_unique<CMainDlg>(&controller_);
    dialog_->Create(nullptr, 0, 0, 0, 0, 0, 0);
    dialog_->SendMessage(WM_INITDIALOG, 0, 0);
    dialog_->ShowWindow(SW_SHOWNORMAL);
  }
  // Destroys the window only if it still exists, since a test may already have sent WM_CLOSE.
  void TearDown() override {
    if (dialog_ && dialog_->IsWindow()) dialog_->DestroyWindow();
    dialog_.reset();
  }
  // Virtual so that MainDlgSilentServerTest can point the same setup at a server that never
  // answers.
  virtual std::wstring ServerBase() const { return Wide(server_->Url("")); }

  std::wstring Text(const wchar_t* name) const { return dialog_->FindChildByName(name)->GetWindowText(); }
  bool Visible(const wchar_t* name) const { return dialog_->FindChildByName(name)->IsVisible(TRUE); }
  int Progress() const { return dialog_->FindChildByName2<SOUI::SProgress>(L"prog_update")->GetValue(); }
  // A result is shown once the notice text differs from the checking text; this comparison holds
  // only in English, which SetUp selects.
  bool ResultShown() const { return Text(L"txt_updatetips") != L"Checking for updates..."; }

  // The script itself is never run here, because the starter is replaced; the tests check only
  // that these exact bytes were stored and made executable.
  static constexpr const char* kInstaller = "#!/bin/sh\ntouch \"$TMPDIR/installer-ran\"\n";
  static HttpTestServer* server_;
  std::unique_ptr<SOUI::SApplication> app_;
  CUpdateController controller_;
  std::unique_ptr<CMainDlg> dialog_;
  std::string started_path_;
  bool started_runnable_ = true;
  int starts_ = 0;
};
HttpTestServer* MainDlgTest::server_ = nullptr;

TEST_F(MainDlgTest, NewerVersionOffersTheButtonAndTheClickFetchesAndStarts) {
  ASSERT_TRUE(WaitUntil([&] { return ResultShown(); }));
  EXPECT_EQ(Text(L"txt_updatetips"), L"New version 1.0.1.2004 is available");
  EXPECT_TRUE(Visible(L"btn_update"));
  EXPECT_EQ(starts_, 0);  // nothing is fetched before the click

  // The dialog must sit in the bottom-right corner of the primary screen's available area and stay
  // on top.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect frame = dialog_->GetWindowRect();
  EXPECT_EQ(frame.right(), area.right());
  EXPECT_EQ(frame.bottom(), area.bottom());
  EXPECT_TRUE(dialog_->GetHostWidget()->windowFlags() & Qt::WindowStaysOnTopHint);

  SOUI::SWindow* button = dialog_->FindChildByName(L"btn_update");
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  // The click starts the download; WaitUntil keeps the event loop running until the starter is
  // called.
  ASSERT_TRUE(WaitUntil([&] { return starts_ > 0; }));
  EXPECT_TRUE(started_runnable_);  // a verified Linux installer
  // The stored file must be executable by this process and hold exactly the served bytes.
  EXPECT_EQ(access(started_path_.c_str(), X_OK), 0);
  EXPECT_EQ(ReadAllText(started_path_), kInstaller);
  EXPECT_TRUE(WaitUntil([&] { return Visible(L"wnd_prog_pos"); }));
  EXPECT_EQ(Text(L"txt_updatepostips"), L"Download complete. Installing...");
  EXPECT_EQ(Progress(), 100);
  EXPECT_FALSE(Visible(L"wnd_normal"));
}

// Every outcome without an update button says what happened, in the
// interface's language.
TEST_F(MainDlgTest, EveryOutcomeWithoutAButtonSaysWhy) {
  const std::vector<OutcomeText> cases = OutcomesWithoutAButton();
  // CheckResultText is static and needs no check to run. The Chinese case confirms that the text
  // follows the language switched to.
  for (const auto& c : cases) EXPECT_EQ(CMainDlg::CheckResultText(c.check), c.text);
  ASSERT_TRUE(ui_test::UseLanguage("Chinese"));
  EXPECT_EQ(CMainDlg::CheckResultText(BlockedCheck(InstallerFailure::kNoLinuxInstaller)),
            L"发现新版本 2.0.0.1，但无法在此安装： 未发布适用于 Linux 的安装程序。");
  // Switches back to English for later code in the same process.
  ASSERT_TRUE(ui_test::UseLanguage("English"));
}

TEST_F(MainDlgTest, EachReportShowsItsText) {
  ASSERT_TRUE(WaitUntil([&] { return ResultShown(); }));
  struct Case {
    WPARAM code;
    const wchar_t* text;
    bool button;
  } results[] = {
      {kUpdateNotNewer, L"You have the latest version.", false},
      {kUpdateFailed, L"Network error. Please try again later.", false},
  };
  for (const Case& c : results) {
    // WPARAM carries the result code; neither of these results offers an update, so the button
    // stays hidden.
    dialog_->SendMessage(WM_UPDATE_RESULT, c.code, 0);
    EXPECT_EQ(Text(L"txt_updatetips"), c.text);
    EXPECT_EQ(Visible(L"btn_update"), c.button);
  }

  // A first report of 0 % keeps the check view.
  dialog_->SendMessage(WM_UPDATE_PROGRESS, 0, kProgressRunning);
  EXPECT_TRUE(Visible(L"wnd_normal"));
  EXPECT_FALSE(Visible(L"wnd_prog_pos"));
  // At 37 the view switches to download progress. The text is the translation followed by "%" and
  // the number, the same rule the format test at the end of this file checks.
  dialog_->SendMessage(WM_UPDATE_PROGRESS, 37, kProgressRunning);
  EXPECT_FALSE(Visible(L"wnd_normal"));
  EXPECT_TRUE(Visible(L"wnd_prog_pos"));
  EXPECT_EQ(Text(L"txt_updatepostips"), L"Downloading%37");
  EXPECT_EQ(Progress(), 37);
  // kProgressFinished ignores the WPARAM of 0 and fills the bar to 100.
  dialog_->SendMessage(WM_UPDATE_PROGRESS, 0, kProgressFinished);
  EXPECT_EQ(Text(L"txt_updatepostips"), L"Download complete. Installing...");
  EXPECT_EQ(Progress(), 100);
  dialog_->SendMessage(WM_UPDATE_PROGRESS, 0, kProgressFailed);
  EXPECT_EQ(Text(L"txt_updatepostips"),
            L"The download failed or the file could not be verified. Nothing was installed.");
  // A failure leaves no empty bar under its text.
  EXPECT_FALSE(Visible(L"prog_update"));
  EXPECT_TRUE(Visible(L"txt_updatepostips"));
}

// Each text the notice can show wraps within its control, in both
// languages: no reason loses its end to an ellipsis or to the edge, and the
// download text stays clear of the progress bar.
TEST_F(MainDlgTest, EveryTextFitsItsSpaceInBothLanguages) {
  ASSERT_TRUE(WaitUntil([&] { return ResultShown(); }));
  dialog_->SendMessage(WM_UPDATE_PROGRESS, 0, kProgressFailed);  // lays out the download view
  SOUI::SWindow* tips = dialog_->FindChildByName(L"txt_updatetips");
  SOUI::SWindow* progress_tips = dialog_->FindChildByName(L"txt_updatepostips");
  // Both tip texts must end above the control beneath them, the progress bar and the update
  // button, so they never overlap.
  EXPECT_LE(progress_tips->GetWindowRect().bottom(),
            dialog_->FindChildByName(L"prog_update")->GetWindowRect().top());
  EXPECT_LE(tips->GetWindowRect().bottom(),
            dialog_->FindChildByName(L"btn_update")->GetWindowRect().top());
  // A text fits when the control wraps words, never ends in an ellipsis, and the size it asks for
  // within its client rectangle is no larger than that rectangle in either direction.
  auto fits = [](SOUI::SWindow* control, const std::wstring& text) {
    control->SetWindowText(text);
    const UINT format = control->GetStyle().GetTextAlign();
    const QRect space = control->GetClientRect();
    const QSize needed = control->GetDesiredSize(space.width(), space.height());
    return !(format & DT_END_ELLIPSIS) && (format & DT_WORDBREAK) &&
           needed.height() <= space.height() && needed.width() <= space.width();
  };
  for (const char* language : {"English", "Chinese"}) {
    ASSERT_TRUE(ui_test::UseLanguage(language));
    // 65535 in every part gives the longest version string the notice can quote, since a part
    // above 65535 is unreadable.
    std::vector<std::wstring> check_texts{
        LM::GetLangText(L"IDS_UPDATE_CHECKING"),
        CMainDlg::NewerVersionText(LM::GetLangText(L"IDS_UPDATE_TXTUPDATETIPS"),
                                   L"65535.65535.65535.65535")};
    for (const OutcomeText& outcome : OutcomesWithoutAButton())
      check_texts.push_back(CMainDlg::CheckResultText(outcome.check));
    for (const std::wstring& text : check_texts)
      EXPECT_TRUE(fits(tips, text)) << language << ": " << LM::UnicodeToUTF8(text);
    for (const wchar_t* name : {L"IDS_UPDATE_UPDATEFINISH", L"IDS_UPDATE_DOWNLOADFAILED",
                                L"IDS_UPDATE_INSTALLERSHOWN"})
      EXPECT_TRUE(fits(progress_tips, LM::GetLangText(name)))
          << language << ": " << LM::UnicodeToUTF8(name);
    EXPECT_TRUE(fits(progress_tips, CMainDlg::ProgressText(
                                        LM::GetLangText(L"IDS_UPDATE_TXTUPDATEPOSTIPS"), 100)));
  }
  ASSERT_TRUE(ui_test::UseLanguage("English"));
}

TEST_F(MainDlgTest, ClosingEndsTheWaitingWorker) {
  ASSERT_TRUE(WaitUntil([&] { return ResultShown(); }));
  // Join returns only once the worker has ended, so returning here shows that closing released the
  // wait for the button; no installer was started.
  dialog_->SendMessage(WM_CLOSE, 0, 0);
  controller_.Join();  // returns: the worker no longer waits for the button
  EXPECT_EQ(starts_, 0);
}

// A server that takes the connection and never answers.
class SilentServer {
 public:
  // Binds port 0 on loopback so the system picks a free port, then reads it back with getsockname.
  // If any step fails, port_ stays 0.
  SilentServer() {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        listen(listen_fd_, 4) == 0 &&
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~SilentServer() {
    if (accepted_ >= 0) close(accepted_);
    close(listen_fd_);
  }
  std::wstring Url() const { return L"http://127.0.0.1:" + std::to_wstring(port_); }
  // Takes one connection, waiting at most 20 s for it.
  bool Accept() {
    pollfd ready{listen_fd_, POLLIN, 0};
    if (poll(&ready, 1, 20000) != 1) return false;
    // The accepted socket is kept open, never read and never answered, until the destructor, so
    // the client waits on a live connection.
    accepted_ = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return accepted_ >= 0;
  }

 private:
  int listen_fd_ = -1;
  int accepted_ = -1;
  int port_ = 0;
};

class MainDlgSilentServerTest : public MainDlgTest {
 protected:
  // Replaces the fixture's server, so the controller built in SetUp checks against the silent
  // socket.
  std::wstring ServerBase() const override { return silent_.Url(); }
  SilentServer silent_;
};

TEST_F(MainDlgSilentServerTest, ClosingWhileCheckingEndsTheCheck) {
  // Accept returning shows that the check's request reached the server before the dialog is
  // closed.
  ASSERT_TRUE(silent_.Accept());
  EXPECT_EQ(Text(L"txt_updatetips"), L"Checking for updates...");
  dialog_->SendMessage(WM_CLOSE, 0, 0);
  // The transfer's own bounds would end it only after a minute.
  std::promise<void> joined;
  std::future<void> done = joined.get_future();
  // Join runs on a separate thread so that its end can be timed: ended is true only if Join
  // returned within 20 s.
  std::thread joiner([&] {
    controller_.Join();
    joined.set_value();
  });
  const bool ended = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  joiner.join();
  ASSERT_TRUE(ended);
  // A check cut short by closing is reported as a transfer failure.
  EXPECT_EQ(controller_.LastCheck().failure, CheckFailure::kTransfer);
}

TEST(UpdaterSwitches, OnlyAutoIgnoringCaseIsSilent) {
  // Matching ignores case but needs the whole argument, so "--auto" and "auto" do not count.
  EXPECT_TRUE(LM::HasCommandLineArg({L"/p/Updater", L"-AUTO"}, L"-auto"));
  EXPECT_TRUE(LM::HasCommandLineArg({L"/p/Updater", L"-prompt", L"-Auto"}, L"-auto"));
  EXPECT_FALSE(LM::HasCommandLineArg({L"/p/Updater", L"-prompt"}, L"-auto"));
  EXPECT_FALSE(LM::HasCommandLineArg({L"/p/Updater", L"--auto", L"auto"}, L"-auto"));
  EXPECT_FALSE(LM::GetCommandLineArgs().empty());
}

TEST(MainDlgText, TranslationsAreNeverFormats) {
  // The translation is never used as a format. Only the first %s is replaced by the version, other
  // % sequences stay as written, and with no %s the version is left out.
  EXPECT_EQ(CMainDlg::NewerVersionText(L"%n%s", L"2.0.0.0"), L"%n2.0.0.0");
  EXPECT_EQ(CMainDlg::NewerVersionText(L"100% new: %s %s %d", L"2.0.0.0"), L"100% new: 2.0.0.0 %s %d");
  EXPECT_EQ(CMainDlg::NewerVersionText(L"no version", L"2.0.0.0"), L"no version");
  // ProgressText appends "%" and the number to the translation unchanged, so "%s%n" with 5 gives
  // "%s%n%5".
  EXPECT_EQ(CMainDlg::ProgressText(L"%s%n", 5), L"%s%n%5");
}

}  // namespace
