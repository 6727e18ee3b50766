// The footer tool bar in its popup, against a loopback server: icons
// fetched into the cache and delivered to their buttons, cached icons used
// at once, and the two kinds of click.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QEvent>

#include "common/string_conversion.h"
#include "dui/event_update_footbar_ext_btn.h"
#include "dui/recommend_source.h"
#include "dui/s_anim_external_img_btn.h"
#include "dui/tests/dui_test_support.h"
#include "dui/toolbox_bar_window.h"
#include "dui/toolbox_owner.h"
#include "dui/toolbox_wnd.h"
#include "network/curlpp_download.h"
#include "platform/soui/s_notify_center.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"
#include "tests/support/http_test_server.h"

namespace LM {
namespace {

namespace fs = std::filesystem;
using query::RecommendSofter;
using SOUI::SAnimExternalImgBtn;
using SOUI::ToolboxBarWindow;

// Tests the toolbox popup and its bar of program buttons against a loopback HTTP server. SetUp
// registers the widget factories and the skins the bar looks up, points the icon cache at a
// temporary folder, installs FakeSource as the record supplier, and records every
// EventUpdateFootbarExtBtn notice with its button and whether its picture was null. Each test adds
// records first; Open then builds the popup, whose bar makes one button per record in order, and
// Drain waits for the icon worker. TearDown destroys the popup and pumps before unsubscribing, so
// late notices never reach the next test.
std::string PngBytes(QColor color) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  dui_test::Strip({4, 4}, {color, color, color, color}).save(&buffer, "PNG");
  return bytes.toStdString();
}

// A 4 × 4 uncompressed true-colour TGA, which an installed image plug-in
// reads: the icon path must never hand it one.
std::string TgaBytes() {
  // Eighteen zero bytes, a few of which the lines below set; the picture data follows.
  std::string bytes(18, '\0');
  bytes[2] = 2;  // uncompressed true colour
  bytes[12] = 4;
  bytes[14] = 4;
  bytes[16] = 24;
  // Sixteen three-byte pixels, one for each pixel of the 4 × 4 picture.
  for (int i = 0; i < 16; ++i) bytes += std::string("\x00\x00\xff", 3);
  return bytes;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file in binary mode; a file that cannot be opened yields an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Hands records to the bar in the order Add stored them, so ButtonAt(i) belongs to the i-th Add. A
// key that was never set reads as count 0, and SetRecommendCount writes straight into counts,
// which the tests inspect.
class FakeSource : public IRecommendSource {
 public:
  void FillToolbar(const std::function<void(const RecommendSofter*)>& add) override {
    for (const auto& record : records) add(record.get());
  }
  int GetRecommendCount(const std::wstring& key) override {
    auto it = counts.find(key);
    return it == counts.end() ? 0 : it->second;
  }
  void SetRecommendCount(const std::wstring& key, int value) override { counts[key] = value; }

  // The file name doubles as the display name. The record is owned by records, and its address
  // stays valid as more are added because only the unique_ptr moves.
  RecommendSofter* Add(const std::string& fileName, const std::string& icon, bool download = false,
                       const std::string& url = "") {
    auto record = std::make_unique<RecommendSofter>();
    record->FileName = UTF8ToUnicode(fileName);
    record->DisplayName = record->FileName;
    record->Icon = UTF8ToUnicode(icon);
    record->Url = UTF8ToUnicode(url);
    record->IsDownload = download;
    records.push_back(std::move(record));
    return records.back().get();
  }

  std::vector<std::unique_ptr<RecommendSofter>> records;
  std::map<std::wstring, int> counts;
};

class FakeMainWindow : public SOUI::SHostWnd, public IToolboxOwner {
 public:
  // Counts the calls so tests can check how often a click cleared the owner's red dot.
  void ClearToolboxRedDot() override { ++cleared; }
  int cleared = 0;
};

// The bar sits 8 pixels inside each edge of a 156 × 120 popup; the layout test expects the popup
// to grow past this height.
const char kPopup[] = R"(
<SOUI size="156,120">
  <root colorBkgnd="#ffffff">
    <pictoolbarwnd name="layoutToolbar" pos="8,8,-8,-8"/>
  </root>
</SOUI>)";

class ToolboxBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    app_->TplRegisterFactory<SAnimExternalImgBtn>();
    app_->TplRegisterFactory<ToolboxBarWindow>();
    // The notice id is registered with the centre before the subscription below uses it.
    center_.addEvent(EventUpdateFootbarExtBtn::EventID, EventUpdateFootbarExtBtn::kName);
    const QColor grey(200, 200, 200);
    // Skins are added under the names from the bar's own constants, so the bar finds them when
    // Open parses the layout.
    dui_test::AddSkin(app_.get(), ToolboxBarWindow::kBackgroundSkin,
                      dui_test::Strip({4, 4}, {grey, grey, grey, grey}), 4);
    dui_test::AddSkin(app_.get(), ToolboxBarWindow::kRedDotSkin,
                      dui_test::Strip({6, 6}, {Qt::magenta}), 1);
    dui_test::AddSkin(app_.get(), ToolboxBarWindow::kPlaceholderSkin,
                      dui_test::Strip({16, 16}, {Qt::cyan}), 1);
    dui_test::AddSkin(app_.get(), ToolboxBarWindow::kDownloadSkin,
                      dui_test::Strip({16, 16}, {Qt::black, Qt::darkGray}), 2);
    // The folder is given with a trailing slash; the file checks below show cache files named as
    // the record's name plus ".png" inside it.
    AsynchDownDisplayIcon::SetIconFolderForTesting(UTF8ToUnicode(cache_.path().string() + "/"));
    SetRecommendSource(&source_);
    // Every event the downloader sends, in order.
    cookie_ = center_.subscribeEvent(EventUpdateFootbarExtBtn::EventID, [this](SOUI::EventArgs* e) {
      auto* event = dynamic_cast<EventUpdateFootbarExtBtn*>(e);
      // Only the button and whether the picture was null are kept; a notice of any other type is
      // skipped.
      if (event) events_.push_back({event->button, event->picture.isNull()});
      return false;
    });
  }
  void TearDown() override {
    // The popup goes down with its bar and joins the icon worker; notices
    // the worker queued before it stopped arrive here, not in the next
    // test's list.
    popup_.reset();
    soui_test::PumpPending();
    center_.unsubscribeEvent(EventUpdateFootbarExtBtn::EventID, cookie_);
    SetRecommendSource(nullptr);
    AsynchDownDisplayIcon::SetIconFolderForTesting(L"");
  }

  // Has to run after the records are added, because the bar fills itself from the source; the bar
  // is looked up only after WM_INITDIALOG has been handled.
  void Open() {
    popup_ = std::make_unique<CToolboxWnd>(&owner_);
    ASSERT_TRUE(doc_.load_string(kPopup));
    ASSERT_NE(popup_->Create(nullptr, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, 0, 0, 0, 0),
              nullptr);
    ASSERT_TRUE(popup_->InitFromXml(doc_.document_element()));
    popup_->SendMessage(WM_INITDIALOG);
    ASSERT_NE(popup_->Bar(), nullptr);
  }
  ToolboxBarWindow* Bar() { return popup_->Bar(); }
  SAnimExternalImgBtn* ButtonAt(int i) {
    // Children come back in creation order; at() throws for an index past the last button.
    return dynamic_cast<SAnimExternalImgBtn*>(Bar()->GetChildren().at(static_cast<size_t>(i)));
  }
  // The worker has gone through its table and its events were delivered.
  void Drain(size_t events) {
    // PumpUntil keeps the event loop turning, so notices queued by the worker reach the subscriber
    // while the condition is polled; Stop and a last pump then deliver any that remain.
    EXPECT_TRUE(soui_test::PumpUntil(
        [&] { return Bar()->Downloader().HasFinished() && events_.size() >= events; }));
    Bar()->Downloader().Stop();
    soui_test::PumpPending();
  }
  std::string Url(const std::string& path) { return server_.Url(path); }

  struct Seen {
    SAnimExternalImgBtn* button;
    bool nullPicture;
  };
  std::unique_ptr<SOUI::SApplication> app_;
  SOUI::SNotifyCenter center_;
  lumo::test::ScopedTempDir cache_;
  lumo::test::HttpTestServer server_{false};
  FakeSource source_;
  FakeMainWindow owner_;
  pugi::xml_document doc_;
  std::unique_ptr<CToolboxWnd> popup_;
  std::vector<Seen> events_;
  int cookie_ = 0;
};

TEST_F(ToolboxBarTest, MissingIconsAreFetchedDeliveredAndCachedOnlyWhenTheyArePictures) {
  const std::string red = PngBytes(Qt::red);
  const std::string blue = PngBytes(Qt::blue);
  server_.Route("/a.png", lumo::test::HttpTestReply::Body(red));
  server_.Route("/b.png", lumo::test::HttpTestReply::Body(blue));
  server_.Route("/gone.png", lumo::test::HttpTestReply::Body("no", 404));
  server_.Route("/text.png", lumo::test::HttpTestReply::Body("not a picture"));
  source_.Add("a", Url("/a.png"));
  source_.Add("gone", Url("/gone.png"));
  source_.Add("text", Url("/text.png"));
  source_.Add("b", Url("/b.png"));
  // Names that would leave the cache folder, or are no names: no request,
  // no file anywhere.
  for (const char* hostile : {"../escape", "sub/name", "..", ".", "", "a\\b"})
    source_.Add(hostile, Url("/a.png"));
  // A 201-character name makes the eleventh record: four ordinary ones, six hostile ones and one
  // too long.
  source_.Add(std::string(201, 'x'), Url("/a.png"));
  Open();
  ASSERT_EQ(Bar()->GetChildrenCount(), 11);
  // Every button waits with the placeholder and without its dot.
  for (int i = 0; i < 11; ++i) EXPECT_FALSE(ButtonAt(i)->IsExternalImageOn());

  Drain(3);
  ASSERT_EQ(events_.size(), 3u) << "two pictures and the text, nothing for the 404";
  std::map<SAnimExternalImgBtn*, bool> byButton;
  // Keyed by button, so delivery order does not matter: button 0 is a, button 2 is text with a
  // null picture, and button 3 is b.
  for (const Seen& seen : events_) byButton[seen.button] = seen.nullPicture;
  EXPECT_EQ(byButton, (std::map<SAnimExternalImgBtn*, bool>{
                          {ButtonAt(0), false}, {ButtonAt(2), true}, {ButtonAt(3), false}}));

  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(cache_.path()))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  // Only real pictures are written: text.png is not kept although its request succeeded.
  EXPECT_EQ(files, (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(ReadAll(cache_.path() / "a.png"), red) << "the served bytes as they came";
  // "../escape" would have landed one folder up as escape.png.
  EXPECT_FALSE(fs::exists(cache_.path().parent_path() / "escape.png"));

  // Requests: the icon address, "?" and a decimal tick, four of them only.
  const std::vector<lumo::test::HttpTestRequest> requests = server_.Requests();
  // Only a, gone, text and b were requested; no hostile or overlong name reached the server.
  ASSERT_EQ(requests.size(), 4u);
  for (const auto& request : requests) {
    const size_t mark = request.path.find('?');
    ASSERT_NE(mark, std::string::npos) << request.path;
    std::string tick = request.path.substr(mark + 1);
    // A leading minus is allowed before the digits; for example "/a.png?-42" leaves "42" to check.
    if (!tick.empty() && tick[0] == '-') tick.erase(0, 1);
    EXPECT_FALSE(tick.empty());
    EXPECT_EQ(tick.find_first_not_of("0123456789"), std::string::npos) << request.path;
    EXPECT_EQ(request.headers.at("user-agent"), "BaseHTTP");
  }

  // The popup put the pictures on their buttons, hidden as it is.
  EXPECT_FALSE(popup_->IsWindowVisible());
  EXPECT_TRUE(ButtonAt(0)->IsExternalImageOn());
  EXPECT_FALSE(ButtonAt(0)->GetImage().isNull());
  EXPECT_EQ(ButtonAt(0)->GetStates(), 4);
  EXPECT_FALSE(ButtonAt(2)->IsExternalImageOn()) << "a null picture changes nothing";
  EXPECT_FALSE(ButtonAt(1)->IsExternalImageOn());
}

TEST_F(ToolboxBarTest, CachedIconsShowAtOnceInOneColumnAndABrokenCacheFileIsFetchedAgain) {
  // Two whole PNGs and one cut off after 20 bytes are put into the cache before the popup opens.
  std::ofstream(cache_.path() / "one.png", std::ios::binary) << PngBytes(Qt::red);
  std::ofstream(cache_.path() / "two.png", std::ios::binary) << PngBytes(Qt::green);
  std::ofstream(cache_.path() / "cut.png", std::ios::binary) << PngBytes(Qt::blue).substr(0, 20);
  server_.Route("/cut.png", lumo::test::HttpTestReply::Body(PngBytes(Qt::blue)));
  source_.Add("one", Url("/one.png"));
  source_.Add("two", Url("/two.png"));
  source_.Add("cut", Url("/cut.png"));
  // A count of 1 marks "two" as clicked before, so its button starts without a red dot.
  source_.counts[L"two"] = 1;
  Open();
  ASSERT_EQ(Bar()->GetChildrenCount(), 3);
  const QRect bar = Bar()->GetWindowRect();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const QRect r = ButtonAt(i)->GetWindowRect();
    // Buttons stack in one column 45 pixels apart, 5 in and 10 down from the bar; button 2 sits at
    // (5, 100).
    EXPECT_EQ(r.topLeft() - bar.topLeft(), QPoint(5, 10 + 45 * i));
    EXPECT_EQ(r.size(), QSize(130, 40));
  }
  EXPECT_EQ(Bar()->Downloader().PendingCount(), 1u) << "only the cut file";
  EXPECT_TRUE(ButtonAt(0)->IsExternalImageOn());
  EXPECT_TRUE(ButtonAt(0)->IsRedDotOn()) << "never clicked";
  EXPECT_FALSE(ButtonAt(1)->IsRedDotOn()) << "clicked in an earlier run";
  // The popup grew to hold the column.
  EXPECT_GE(popup_->GetHostWidget()->height(), 8 + 10 + 3 * 45 + 8);

  Drain(1);
  // After the fetch, the cut file is replaced by the full served bytes.
  EXPECT_EQ(ReadAll(cache_.path() / "cut.png"), PngBytes(Qt::blue));
  EXPECT_TRUE(ButtonAt(2)->IsExternalImageOn());
}

TEST_F(ToolboxBarTest, AStallingServerDoesNotHoldTheClosingWindow) {
  // A reply that never ends: the server notes when the client leaves.
  server_.Route("/slow.png", lumo::test::HttpTestReply::Body("x").Trickle(10));
  source_.Add("slow", Url("/slow.png"));
  // Closed, or deleted while still a window: either way the fetch ends with
  // the popup, not at some later turn of the event loop with the records
  // it points at freed.
  for (const bool destroyFirst : {true, false}) {
    SCOPED_TRACE(destroyFirst);
    Open();
    // Counts are taken before each round because both rounds share one server.
    const size_t asked = server_.Requests().size();
    const size_t left = server_.Held().size();
    // The request has to reach the server before closing, or there would be no fetch to cut short.
    EXPECT_TRUE(soui_test::PumpUntil([&] { return server_.Requests().size() > asked; }));
    const auto start = std::chrono::steady_clock::now();
    if (destroyFirst) popup_->DestroyWindow();
    popup_.reset();
    // Closing must not wait on the stalled reply; it has to take under two seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Polls every 10 ms for up to two seconds until the server records that the client left.
    while (server_.Held().size() == left && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(server_.Held().size(), left) << "the fetch outlived its popup";
    // The stalled reply never completes, so nothing may reach the cache.
    EXPECT_TRUE(fs::is_empty(cache_.path()));
  }
}

TEST_F(ToolboxBarTest, AWebProgramOpensOnlyItsWebAddress) {
  // These records have no icon address; they exercise clicks only.
  source_.Add("web", "", false, "https://example.invalid/page");
  source_.Add("local", "", false, "file:///bin/sh");
  source_.Add("relative", "", false, "/usr/bin/env");
  Open();
  std::vector<QUrl> opened;
  // Records each address instead of opening it; the comma expression pushes and then returns true.
  Bar()->SetUrlOpener([&](const QUrl& url) { return opened.push_back(url), true; });
  for (int i = 0; i < 3; ++i) {
    // Each button gets a command event, the same kind a real click raises.
    SOUI::EventCmd click(ButtonAt(i));
    ButtonAt(i)->FireEvent(click);
  }
  EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("https://example.invalid/page")}));
  EXPECT_TRUE(ButtonAt(0)->IsRedDotOn()) << "a web program keeps its dot";
  // Web clicks touch neither the counts nor the owner's dot.
  EXPECT_TRUE(source_.counts.empty());
  EXPECT_EQ(owner_.cleared, 0);
}

TEST_F(ToolboxBarTest, ADownloadIsHandedToTheUserAndNeverRun) {
  lumo::test::ScopedTempDir downloads;
  // Downloads are sent to a temporary folder through the XDG download directory variable.
  setenv("XDG_DOWNLOAD_DIR", downloads.path().c_str(), 1);
  const std::string installer = "#!/bin/sh\ntouch ran\n";
  server_.Route("/setup.sh", lumo::test::HttpTestReply::Body(installer));
  std::ofstream(cache_.path() / "tool.png", std::ios::binary) << PngBytes(Qt::red);
  // An older file with the name the download would take, used to check that it is not overwritten.
  downloads.WriteFile("tool.sh", "older download");
  source_.Add("tool", Url("/tool.png"), true, Url("/setup.sh"));
  Open();
  curlppwrapper::CurlppDownload manager;
  // The download manager and the revealer are handed in after Open and before any click.
  Bar()->SetDownloadManager(&manager);
  std::vector<std::wstring> revealed;
  Bar()->SetRevealer([&](const std::wstring& path) { return revealed.push_back(path), true; });

  SAnimExternalImgBtn* button = ButtonAt(0);
  SOUI::EventCmd click(button);
  button->FireEvent(click);
  // One click clears the dot, records the count 1 and clears the owner's dot once, then starts the
  // download animation.
  EXPECT_FALSE(button->IsRedDotOn());
  EXPECT_EQ(source_.counts[L"tool"], 1);
  EXPECT_EQ(owner_.cleared, 1);
  EXPECT_TRUE(Bar()->IsDownloading(button));
  EXPECT_TRUE(button->IsAnimating());
  button->FireEvent(click);  // while it downloads: ignored
  EXPECT_EQ(owner_.cleared, 1);

  // The revealer is called with the delivered file once the download ends.
  ASSERT_TRUE(soui_test::PumpUntil([&] { return !revealed.empty(); }));
  manager.Stop();
  EXPECT_FALSE(Bar()->IsDownloading(button));
  EXPECT_FALSE(button->IsAnimating());
  EXPECT_TRUE(button->IsExternalImageOn()) << "the cached icon is back";
  ASSERT_EQ(revealed.size(), 1u);
  const fs::path delivered(UnicodeToUTF8(revealed[0]));
  EXPECT_EQ(delivered.parent_path(), downloads.path());
  EXPECT_NE(delivered.filename(), "tool.sh") << "the older file stays";
  EXPECT_EQ(ReadAll(downloads.path() / "tool.sh"), "older download");
  EXPECT_EQ(ReadAll(delivered), installer);
  struct stat info {};
  ASSERT_EQ(stat(delivered.c_str(), &info), 0);
  // Permissions 0644: readable, not executable.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  // Running the script would have created "ran" in the working folder.
  EXPECT_FALSE(fs::exists("ran"));
  // The installer is fetched once (the icon worker's own refresh of the
  // icon may or may not have asked by now).
  const auto requests = server_.Requests();
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const auto& request) { return request.path == "/setup.sh"; }),
            1);
  unsetenv("XDG_DOWNLOAD_DIR");
}

TEST_F(ToolboxBarTest, ThePopupHidesWhenThePointerLeavesOrAnotherWindowIsActivated) {
  Open();
  for (QEvent::Type type : {QEvent::Leave, QEvent::WindowDeactivate}) {
    // Shown again without activation each round, since the previous event hid it.
    popup_->ShowWindow(SW_SHOWNOACTIVATE);
    ASSERT_TRUE(popup_->IsWindowVisible());
    QEvent event(type);
    QCoreApplication::sendEvent(popup_->GetHostWidget(), &event);
    EXPECT_FALSE(popup_->IsWindowVisible()) << type;
  }
}

TEST_F(ToolboxBarTest, AnIconForAButtonOfNoBarOfOursIsIgnored) {
  source_.Add("a", Url("/a.png"));
  Open();
  // A button created here, outside any bar.
  SAnimExternalImgBtn stranger;
  const QImage picture = dui_test::Strip({4, 4}, {Qt::red});
  // ApplyIcon leaves a button that is not among the bar's children unchanged.
  Bar()->ApplyIcon(picture, &stranger);
  EXPECT_TRUE(stranger.GetImage().isNull());
  EventUpdateFootbarExtBtn event;
  event.picture = picture;
  event.button = ButtonAt(0);
  // The same picture sent through the popup's notice handler does reach the bar's own button.
  popup_->OnUpdateFootbarExtBtn(&event);
  EXPECT_FALSE(ButtonAt(0)->GetImage().isNull());
}

TEST_F(ToolboxBarTest, IconsOtherThanPngOrJpegAreNeitherShownNorKept) {
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>)";
  server_.Route("/t.tga", lumo::test::HttpTestReply::Body(TgaBytes()));
  server_.Route("/s.svg", lumo::test::HttpTestReply::Body(svg));
  server_.Route("/c.png", lumo::test::HttpTestReply::Body(PngBytes(Qt::green)));
  // A cache file that holds another format counts as missing.
  std::ofstream(cache_.path() / "c.png", std::ios::binary) << TgaBytes();
  source_.Add("t", Url("/t.tga"));
  source_.Add("s", Url("/s.svg"));
  source_.Add("c", Url("/c.png"));
  Open();
  EXPECT_FALSE(ButtonAt(2)->IsExternalImageOn()) << "the cached TGA was decoded";
  // All three are fetched: the TGA and the SVG have no cache file, and the cached c.png was
  // refused.
  ASSERT_EQ(Bar()->Downloader().PendingCount(), 3u);

  Drain(3);
  std::map<SAnimExternalImgBtn*, bool> nullByButton;
  for (const Seen& seen : events_) nullByButton[seen.button] = seen.nullPicture;
  // Buttons 0 and 1 get null pictures; button 2 gets the green PNG.
  EXPECT_EQ(nullByButton, (std::map<SAnimExternalImgBtn*, bool>{
                              {ButtonAt(0), true}, {ButtonAt(1), true}, {ButtonAt(2), false}}));
  // Refused formats leave no file behind.
  EXPECT_FALSE(fs::exists(cache_.path() / "t.png"));
  EXPECT_FALSE(fs::exists(cache_.path() / "s.png"));
  EXPECT_EQ(ReadAll(cache_.path() / "c.png"), PngBytes(Qt::green)) << "fetched again and kept";
  EXPECT_FALSE(ButtonAt(0)->IsExternalImageOn());
  EXPECT_TRUE(ButtonAt(2)->IsExternalImageOn());
}

}  // namespace
}  // namespace LM
