#include <QBuffer>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/soui/s_host_dialog.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/s_real_wnd.h"
#include "platform/soui/s_res_provider_zip.h"
#include "platform/win/ui/window_messages.h"
#include "platform/soui/tests/test_app.h"
#include "tests/support/zip_fixture.h"
#include "platform/win/ui/window_api.h"

namespace SOUI {
namespace {

// The string is built from the pointer and exact size, so the encoded bytes are kept whole,
// embedded zero bytes included.
std::string PngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Two frames side by side: grey normal, dark hover.
std::string ButtonStrip() {
  // Frame 0 covers x 0 to 23 and frame 1 covers x 24 to 47. With states="2" in the uidef skin each
  // frame is 24 x 24, the same as the close button's @24 size, so any pixel of the button shows
  // one frame only.
  QImage strip(48, 24, QImage::Format_ARGB32);
  strip.fill(QColor(200, 200, 200));
  for (int y = 0; y < 24; ++y)
    for (int x = 24; x < 48; ++x) strip.setPixelColor(x, y, QColor(60, 60, 60));
  return PngOf(strip);
}

// As the tests below check, "-n" counts back from the parent's far edge and "@n" is a width or
// height. The view therefore runs from y 27 to height minus 43, which is 230 rows at 300, and the
// close button starts 24 pixels before the right edge.
const char* kMainLayout = R"(
<SOUI title="@string/title" size="400,300" caption="0,0,-0,27">
  <root colorBkgnd="#eeeeee">
    <window name="caption_wnd" pos="0,0,-0,27" colorBkgnd="#3080e0">
      <text name="txt_title" pos="8,0,@200,-0" colorText="#ffffff">@string/title</text>
      <imgbtn name="btn_close" id="btn_close" skin="skin.btn" pos="-24,2,@24,@24"/>
    </window>
    <realwnd name="view" wndclass="ImagePreview" pos="0,27,-0,-43"/>
    <window name="tool_bar" pos="0,-43,-0,-0" colorBkgnd="#ffffff">
      <check name="chk" pos="10,10,@80,@20" checked="1">Loop</check>
    </window>
  </root>
</SOUI>)";

class HostWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    std::string zip = soui_test::MakeZip({
        {"layout/XML_MAINWND.xml", kMainLayout},
        {"layout/XML_DLG.xml", R"(<SOUI size="120,80"><root>
            <button name="btn_ok" id="1" pos="0,0,@40,@20"/></root></SOUI>)"},
        {"uidef/xml_init.xml", R"(<uidef>
            <string><item name="title" value="Lumo图片查看器"/></string>
            <skin><imglist name="skin.btn" src="img:btn" states="2"/></skin></uidef>)"},
        {"img/btn.png", ButtonStrip()},
    });
    provider_.Reset(new SResProviderZip, false);
    ASSERT_TRUE(provider_->InitFromMemory(zip.data(), zip.size()));
    app_->AddResProvider(provider_);
  }
  std::unique_ptr<SApplication> app_;
  SAutoRefPtr<SResProviderZip> provider_;
};

// Stands in for the image view: a plain widget of a fixed colour.
class ViewHandler : public TObjRefImpl2<IRealWndHandler, ViewHandler> {
 public:
  // Called when the realwnd element is built. It records the wndclass attribute and returns a
  // widget filled with (238,238,238), the same grey as the root's #eeeeee, which is why the
  // screenshot expects that colour both at the view's first row and in its middle.
  HWND OnRealWndCreate(SRealWnd* wnd) override {
    className = wnd->GetRealWndParam().m_strClassName;
    view = new QWidget;
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(238, 238, 238));
    view->setPalette(palette);
    return RegisterWindow(view);
  }
  // Counted so the test can check that DestroyWindow tears the real window down exactly once.
  void OnRealWndDestroy(SRealWnd*) override { ++destroyed; }
  BOOL OnRealWndInit(SRealWnd*) override { return TRUE; }
  BOOL OnRealWndSize(SRealWnd*) override { return FALSE; }
  // Keeps the last rectangle handed over, which the test reads to check that the view starts at y
  // 27, just below the caption.
  BOOL OnRealWndPosition(SRealWnd*, const RECT& rect) override {
    lastRect = rect;
    return FALSE;
  }
  std::wstring className;
  QWidget* view = nullptr;
  RECT lastRect{};
  int destroyed = 0;
};

// A host whose WM_INITDIALOG handler binds its controls, as the system's do.
class MainWnd : public SHostWnd {
 public:
  MainWnd() : SHostWnd(L"LAYOUT:XML_MAINWND") {}
  SWindow* boundCaption = nullptr;
  int finalMessages = 0;

 protected:
  BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                            DWORD mapId) override {
    // The test asserts that this lookup finds the caption, so the tree must already be in place
    // when this override sees WM_INITDIALOG, even though GetRoot() is null before the message is
    // sent.
    if (msg == WM_INITDIALOG) boundCaption = FindChildByName(L"caption_wnd");
    return SHostWnd::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, mapId);
  }
  // Counted so the test can check that the final message arrives once and not again on the second
  // DestroyWindow.
  void OnFinalMessage(HWND) override { ++finalMessages; }
};

TEST_F(HostWndTest, MainWindowLayoutRendersOffscreen) {
  SAutoRefPtr<ViewHandler> handler(new ViewHandler, false);
  app_->SetRealWndHandler(handler);
  MainWnd host;
  ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(host.GetRoot(), nullptr);  // nothing before WM_INITDIALOG
  host.SendMessage(WM_INITDIALOG);
  ASSERT_NE(host.boundCaption, nullptr);
  // The title attribute is "@string/title", so the window text is the value from the uidef string
  // table, not the reference itself.
  EXPECT_EQ(host.GetWindowText(), L"Lumo图片查看器");
  EXPECT_EQ(handler->className, L"ImagePreview");
  host.CenterWindow();
  host.ShowWindow(SW_SHOWNORMAL);
  // Lets the queued show and layout events run before geometry and pixels are read.
  soui_test::PumpPending();

  EXPECT_EQ(host.GetWindowRect().size(), QSize(400, 300));
  EXPECT_EQ(host.boundCaption->GetWindowRect().height(), 27);
  // 300 - 27 - 43 = 230: the caption takes the top 27 rows and the tool bar the bottom 43.
  EXPECT_EQ(handler->view->geometry().size(), QSize(400, 300 - 27 - 43));
  EXPECT_EQ(handler->lastRect.top, 27);

  QImage shot = host.GetHostWidget()->grab().toImage();
  ASSERT_EQ(shot.size(), QSize(400, 300));
  EXPECT_EQ(shot.pixelColor(200, 13), QColor(0x30, 0x80, 0xe0));  // caption
  EXPECT_EQ(shot.pixelColor(200, 27), QColor(238, 238, 238));     // first row of the view
  EXPECT_EQ(shot.pixelColor(200, 150), QColor(238, 238, 238));
  EXPECT_EQ(shot.pixelColor(200, 290), QColor(Qt::white));        // tool bar
  // x 390 lies inside the close button (376 to 399) and y 13 inside its 2 to 25 rows, so this
  // pixel shows frame 0's grey.
  EXPECT_EQ(shot.pixelColor(390, 13), QColor(200, 200, 200));     // close button, frame 0
  // The hover state selects skin state 1, the dark right half of the strip. The widget is grabbed
  // again because the earlier shot was taken before the change.
  host.FindChildByName(L"btn_close")->ModifyState(WndState_Hover, 0);
  shot = host.GetHostWidget()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(390, 13), QColor(60, 60, 60));        // frame 1 on hover
  // Title text drawn in white somewhere along the caption.
  bool anyWhite = false;
  // Scans the title's 200-pixel-wide box (x 8 to 207) for any light pixel, since where the glyphs
  // land depends on the font.
  for (int x = 8; x < 208 && !anyWhite; ++x)
    for (int y = 4; y < 24 && !anyWhite; ++y) anyWhite = shot.pixelColor(x, y).lightness() > 200;
  EXPECT_TRUE(anyWhite);

  // Resizing to 500 x 200 re-runs layout: the view becomes 500 x 130 and the close button's left
  // moves to 476, measured from the new right edge.
  host.MoveWindow(0, 0, 500, 200);
  EXPECT_EQ(handler->view->geometry().size(), QSize(500, 200 - 27 - 43));
  EXPECT_EQ(host.FindChildByName(L"btn_close")->GetWindowRect().left(), 500 - 24);

  EXPECT_TRUE(host.DestroyWindow());
  EXPECT_EQ(handler->destroyed, 1);
  EXPECT_EQ(host.finalMessages, 1);
  // The window is already gone, so this second call fails and neither counter moves past 1.
  EXPECT_FALSE(host.DestroyWindow());
  soui_test::PumpPending();
}

// A layout name that is not in the zip must not crash: the tree stays unbuilt, lookups return
// null, and showing and destroying still go through.
TEST_F(HostWndTest, MissingLayoutIsAClearFailure) {
  SHostWnd host(L"LAYOUT:XML_NONE");
  host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0);
  host.SendMessage(WM_INITDIALOG);
  EXPECT_FALSE(host.IsLayoutBuilt());
  EXPECT_EQ(host.FindChildByName(L"caption_wnd"), nullptr);
  host.ShowWindow(SW_SHOW);
  host.DestroyWindow();
}

TEST_F(HostWndTest, ModalDialogReturnsTheEndCode) {
  SHostDialog dialog(L"LAYOUT:XML_DLG");
  // DoModal runs its own loop and returns only when the dialog ends, so the end call is queued on
  // a zero-delay timer that fires inside that loop.
  QTimer::singleShot(0, [&] { dialog.EndDialog(7); });
  EXPECT_EQ(dialog.DoModal(), 7);
  EXPECT_FALSE(dialog.IsWindow());

  // A command from the control with id IDOK ends it with IDOK.
  SHostDialog again(L"LAYOUT:XML_DLG");
  // The button's id is 1, the value of IDOK, so firing its command ends the dialog with IDOK.
  QTimer::singleShot(0, [&] { again.FindChildByName(L"btn_ok")->FireCommand(); });
  EXPECT_EQ(again.DoModal(), IDOK);

  // Closing the window cancels.
  SHostDialog closed(L"LAYOUT:XML_DLG");
  // Closing the host widget directly counts as a cancel.
  QTimer::singleShot(0, [&] { closed.GetHostWidget()->close(); });
  EXPECT_EQ(closed.DoModal(), IDCANCEL);

  // Esc cancels, from the focused control or the bare window; Ctrl+Esc is
  // left to whoever wants it.
  for (const bool onControl : {true, false}) {
    SHostDialog escaped(L"LAYOUT:XML_DLG");
    QTimer::singleShot(0, [&] {
      QWidget* target = escaped.GetHostWidget();
      // On the first pass the key goes to the button itself; the found child is used here directly
      // as a QWidget.
      if (onControl) target = escaped.FindChildByName(L"btn_ok");
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &press);
    });
    EXPECT_EQ(escaped.DoModal(), IDCANCEL) << onControl;
  }
  SHostDialog ctrlEscape(L"LAYOUT:XML_DLG");
  // A second timer ends the dialog with 5 after 50 ms. Getting 5 rather than IDCANCEL shows that
  // Ctrl+Esc did not end the dialog.
  QTimer::singleShot(0, [&] {
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Escape, Qt::ControlModifier);
    QCoreApplication::sendEvent(ctrlEscape.GetHostWidget(), &ctrl);
    QTimer::singleShot(50, [&] { ctrlEscape.EndDialog(5); });
  });
  EXPECT_EQ(ctrlEscape.DoModal(), 5);
  // Runs whatever events the dialogs left queued before the test ends.
  soui_test::PumpPending();
}

}  // namespace
}  // namespace SOUI
