// The native window host: a widget handle placed over the control and
// hidden by default, stale handles ignored, the hosted window destroyed
// with the host.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include "dui/c_img_canvas_ui.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// Subclass only so the layout can create the canvas under the XML tag testhost; it adds no
// behaviour of its own.
class TestHost : public CImgCanvasUI {
  SOUI_CLASS_NAME(TestHost, CImgCanvasUI, L"testhost")
};

// The control is placed at (20,10) with width 60 and height 40, so a widget covering it is
// expected at QRect(0, 0, 60, 40) in the control's own coordinates.
const char kImgCanvasHostLayout[] = R"(
<SOUI size="200,100">
  <root colorBkgnd="#ffffff">
    <testhost name="host" pos="20,10,@60,@40"/>
  </root>
</SOUI>)";

class DuiImgCanvasHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    app_->TplRegisterFactory<TestHost>();
    ASSERT_TRUE(doc_.load_string(kImgCanvasHostLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    host_.ShowWindow(SW_SHOWNORMAL);
    soui_test::PumpPending();
    canvas_ = static_cast<TestHost*>(host_.FindChildByName(L"host"));
    ASSERT_NE(canvas_, nullptr);
    // Held in a QPointer so the pointer reads null once the widget is deleted by anyone, which the
    // stale-handle test relies on.
    hosted_ = new QWidget;
    handle_ = RegisterWindow(hosted_);
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    // The host goes first; the delete below then acts on QPointer::data(), which is null if the
    // widget is already gone, and deleting null does nothing.
    host_.DestroyWindow();
    delete hosted_.data();
  }

  std::unique_ptr<SApplication> app_;
  pugi::xml_document doc_;
  SHostWnd host_;
  TestHost* canvas_ = nullptr;
  QPointer<QWidget> hosted_;
  HWND handle_ = nullptr;
};

TEST_F(DuiImgCanvasHostTest, HostedWidgetCoversTheControlAndIsHiddenByDefault) {
  EXPECT_TRUE(canvas_->AttachWindow(handle_));
  EXPECT_EQ(hosted_->parentWidget(), canvas_);
  EXPECT_EQ(hosted_->geometry(), QRect(0, 0, 60, 40));
  EXPECT_TRUE(hosted_->isHidden());

  // The position flags decide whether each placement shows or hides the hosted widget, and a
  // resize triggers a placement.
  canvas_->SetPositionFlags(SWP_SHOWWINDOW);
  canvas_->resize(80, 30);
  EXPECT_EQ(hosted_->geometry(), QRect(0, 0, 80, 30)) << "follows each resize";
  EXPECT_TRUE(hosted_->isVisible());
  canvas_->SetPositionFlags(SWP_HIDEWINDOW);
  canvas_->resize(70, 30);
  EXPECT_TRUE(hosted_->isHidden()) << "hidden again each time it is placed";
}

TEST_F(DuiImgCanvasHostTest, StaleHandleIsIgnoredByEveryOperation) {
  // Destroying the handle first makes it stale, so each canvas call below must cope with a handle
  // that no longer names a window.
  ASSERT_TRUE(::DestroyWindow(handle_));
  EXPECT_FALSE(::IsWindow(handle_));
  EXPECT_FALSE(canvas_->AttachWindow(handle_));
  canvas_->resize(50, 50);
  canvas_->DestroyHostedWindow();
  EXPECT_FALSE(canvas_->AttachWindow(nullptr));
  // The widget behind the destroyed handle is removed by a deferred delete, so posted deletes are
  // delivered before the QPointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(hosted_.isNull()) << "destroyed once the loop ran";
}

TEST_F(DuiImgCanvasHostTest, HostedWindowGoesWithTheHost) {
  canvas_->SetPositionFlags(SWP_SHOWWINDOW);
  ASSERT_TRUE(canvas_->AttachWindow(handle_));
  canvas_->DestroyHostedWindow();
  EXPECT_FALSE(::IsWindow(handle_));
  // The widget itself still exists here, only hidden, because no deferred delete has been
  // delivered yet.
  EXPECT_TRUE(hosted_->isHidden());
}

TEST(WindowPlacement, FlagsChooseWhatChanges) {
  QWidget parent;
  auto* child = new QWidget(&parent);
  HWND hwnd = RegisterWindow(child);
  child->setGeometry(1, 2, 3, 4);
  struct Case {
    UINT flags;
    QRect expected;
  };
  // Each case starts from (1,2,3,4) and asks for (10,20,30,40); for example SWP_NOSIZE takes the
  // new position but keeps the 3 × 4 size.
  const Case cases[] = {
      {SWP_NOZORDER, QRect(10, 20, 30, 40)},
      {SWP_NOSIZE, QRect(10, 20, 3, 4)},
      {SWP_NOMOVE, QRect(1, 2, 30, 40)},
      {SWP_NOSIZE | SWP_NOMOVE, QRect(1, 2, 3, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    child->setGeometry(1, 2, 3, 4);
    EXPECT_TRUE(::SetWindowPos(hwnd, nullptr, 10, 20, 30, 40, c.flags));
    EXPECT_EQ(child->geometry(), c.expected);
  }
  EXPECT_TRUE(::DestroyWindow(hwnd));
  // Once the window is destroyed, both calls refuse the handle.
  EXPECT_FALSE(::SetWindowPos(hwnd, nullptr, 0, 0, 1, 1, 0));
  EXPECT_FALSE(::DestroyWindow(hwnd));
}

}  // namespace
}  // namespace SOUI
