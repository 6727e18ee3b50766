// The main window as a desktop frame: moved by its caption bar, resized from
// its edges, kept at a size where its bars fit, maximised by a double click.
// The offscreen platform has no system move or resize, so the window
// follows the pointer itself here.

#include <QMouseEvent>
#include <QScreen>
#include <gtest/gtest.h>

#include "viewer/frame/main_frame_wnd.h"
#include "viewer/frame/tests/main_frame_fixture.h"
#include "viewer/frame/window_frame_input.h"

// Readable failures.
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << p.x() << "," << p.y(); }

namespace LM {
namespace {

namespace fs = std::filesystem;
using frame_test_fixture::MainFrameTest;

// The mouse as the window system drives it: a press goes to the widget
// under the pointer, which then gets every move and the release.
class Pointer {
 public:
  explicit Pointer(QWidget* window) : window_(window) {}

  void Press(QPoint local) { Button(QEvent::MouseButtonPress, local); }
  void DoubleClick(QPoint local) {
    Press(local);
    Release();
    Button(QEvent::MouseButtonDblClick, local);
    Release();
  }
  void MoveBy(QPoint delta) {
    global_ += delta;
    Send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
  }
  void Release() { Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton); }

 private:
  void Button(QEvent::Type type, QPoint local) {
    global_ = window_->mapToGlobal(local);
    target_ = window_->childAt(local);
    if (!target_) target_ = window_;
    Send(type, Qt::LeftButton, Qt::LeftButton);
  }
  void Send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, target_->mapFromGlobal(global_), global_, button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target_, &event);
    frame_test::PumpPending();
  }

  QWidget* window_;
  QWidget* target_ = nullptr;
  QPoint global_;
};

class WindowFrameTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    MakeFrame();
    frame_->MoveWindow(100, 100, 900, 600);
    frame_test::PumpPending();
  }
  QWidget* Window() const { return frame_->GetHostWidget(); }
  // The centre of a control, in window coordinates.
  QPoint CentreOf(const wchar_t* name) const {
    QWidget* control = frame_->FindChildByName(name);
    return control->mapTo(Window(), control->rect().center());
  }
};

TEST_F(WindowFrameTest, CaptionMovesTheWindowFromAnywhereButItsButtons) {
  // The title, the logo and the bare caption between title and buttons.
  for (const wchar_t* part : {L"txt_title", L"img_logo", L"caption_wnd"}) {
    SCOPED_TRACE(QString::fromWCharArray(part).toStdString());
    const QPoint start = frame_->GetWindowRect().topLeft();
    Pointer pointer(Window());
    pointer.Press(part == std::wstring(L"caption_wnd") ? QPoint(900 - 124, 14) : CentreOf(part));
    pointer.MoveBy(QPoint(40, 30));
    pointer.MoveBy(QPoint(-10, 5));
    pointer.Release();
    EXPECT_EQ(frame_->GetWindowRect().topLeft(), start + QPoint(30, 35));
    EXPECT_EQ(frame_->GetWindowRect().size(), QSize(900, 600));
  }
  // A button keeps its press: the window stays.
  const QRect before = frame_->GetWindowRect();
  Pointer pointer(Window());
  pointer.Press(CentreOf(L"btn_menu"));
  pointer.MoveBy(QPoint(40, 30));
  pointer.Release();
  EXPECT_EQ(frame_->GetWindowRect(), before);
  // A click that shook by a pixel or two is a click, not a move.
  pointer.Press(CentreOf(L"txt_title"));
  pointer.MoveBy(QPoint(2, 1));
  pointer.Release();
  EXPECT_EQ(frame_->GetWindowRect(), before);
}

TEST_F(WindowFrameTest, EdgesAndCornersResize) {
  struct {
    const char* name;
    QPoint press;  // in the 900 x 600 window at (100, 100)
    QPoint drag;
    QRect expected;
  } const cases[] = {
      {"right edge", {898, 300}, {50, 20}, {100, 100, 950, 600}},
      {"bottom edge", {450, 598}, {30, -40}, {100, 100, 900, 560}},
      {"left edge", {1, 300}, {-40, 0}, {60, 100, 940, 600}},
      {"top edge over the caption", {450, 1}, {0, 25}, {100, 125, 900, 575}},
      {"bottom-right corner", {899, 599}, {30, 20}, {100, 100, 930, 620}},
      {"top-left corner", {2, 2}, {-20, -10}, {80, 90, 920, 610}},
      // Past the smallest size the opposite edge stays put.
      {"left edge past the minimum", {1, 300}, {800, 0},
       {100 + 900 - CMainFrameWnd::kMinimumWidth, 100, CMainFrameWnd::kMinimumWidth, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frame_->MoveWindow(100, 100, 900, 600);
    frame_test::PumpPending();
    Pointer pointer(Window());
    pointer.Press(c.press);
    pointer.MoveBy(c.drag);
    pointer.Release();
    EXPECT_EQ(frame_->GetWindowRect(), c.expected);
  }
  // A click on an edge that shook by a pixel or two is a click: nothing
  // resizes, and no manager is left holding a resize it saw no release of.
  frame_->MoveWindow(100, 100, 900, 600);
  frame_test::PumpPending();
  Pointer pointer(Window());
  pointer.Press({898, 300});
  pointer.MoveBy(QPoint(2, 1));
  pointer.Release();
  EXPECT_EQ(frame_->GetWindowRect(), QRect(100, 100, 900, 600));
}

TEST_F(WindowFrameTest, NoMoveOrResizeInFullScreen) {
  fs::path dir = MakeFolder();
  frame_->SetPendingPath((dir / "a.png").wstring());
  ASSERT_TRUE(frame_->OpenPath());
  frame_->ToggleFullScreen();
  ASSERT_TRUE(frame_->IsFullScreen());
  const QRect screen = frame_->GetHostWidget()->screen()->geometry();
  ASSERT_TRUE(frame_test::PumpUntil([&] { return frame_->GetWindowRect() == screen; }));
  Pointer pointer(Window());
  pointer.Press(QPoint(screen.width() - 1, 300));
  pointer.MoveBy(QPoint(-50, 0));
  pointer.Release();
  EXPECT_EQ(frame_->GetWindowRect(), screen);
}

TEST_F(WindowFrameTest, SmallestSizeKeepsTheBarsApart) {
  fs::path dir = MakeFolder();
  frame_->SetPendingPath((dir / "a.png").wstring());
  ASSERT_TRUE(frame_->OpenPath());
  frame_->MoveWindow(100, 100, 200, 150);
  frame_test::PumpPending();
  ASSERT_EQ(frame_->GetWindowRect().size(),
            QSize(CMainFrameWnd::kMinimumWidth, CMainFrameWnd::kMinimumHeight));

  // No two controls of a bar overlap, and each lies inside its bar.
  for (const wchar_t* bar : {L"tool_bar", L"caption_wnd"}) {
    SCOPED_TRACE(QString::fromWCharArray(bar).toStdString());
    QWidget* barWidget = frame_->FindChildByName(bar);
    ASSERT_TRUE(barWidget && barWidget->isVisible());
    std::vector<QRect> controls;
    for (QWidget* child : barWidget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!child->isVisible() || child->height() <= 1) continue;  // the bar's line
      EXPECT_TRUE(barWidget->rect().contains(child->geometry())) << child->x();
      controls.push_back(child->geometry());
    }
    ASSERT_GE(controls.size(), 4u);
    for (size_t i = 0; i < controls.size(); ++i)
      for (size_t j = i + 1; j < controls.size(); ++j)
        EXPECT_FALSE(controls[i].intersects(controls[j]))
            << controls[i].x() << " and " << controls[j].x();
  }
}

TEST_F(WindowFrameTest, CaptionDoubleClickMaximisesAndRestores) {
  Pointer pointer(Window());
  pointer.DoubleClick(CentreOf(L"txt_title"));
  EXPECT_TRUE(frame_->IsZoomed());
  EXPECT_TRUE(ControlShown(L"btn_restore"));
  EXPECT_FALSE(ControlShown(L"btn_max"));

  pointer.DoubleClick(CentreOf(L"txt_title"));
  EXPECT_FALSE(frame_->IsZoomed());
  EXPECT_EQ(frame_->GetWindowRect(), QRect(100, 100, 900, 600));
  EXPECT_TRUE(ControlShown(L"btn_max"));
  // On a button a double click is two clicks of that button, not the caption's.
  int menus = 0;
  frame_->SetMenuTracker([&menus](SOUI::SMenu&, QPoint) {
    ++menus;
    return 0u;
  });
  pointer.DoubleClick(CentreOf(L"btn_menu"));
  EXPECT_FALSE(frame_->IsZoomed());
  EXPECT_EQ(menus, 2);
}

TEST(WindowFrameGeometry, EdgesOfAPoint) {
  const QSize size(100, 80);
  struct {
    QPoint point;
    Qt::Edges edges;
  } const cases[] = {
      {{50, 40}, {}},
      {{0, 40}, Qt::LeftEdge},
      {{4, 40}, Qt::LeftEdge},
      {{5, 40}, {}},
      {{95, 40}, Qt::RightEdge},
      {{50, 79}, Qt::BottomEdge},
      {{0, 0}, Qt::LeftEdge | Qt::TopEdge},
      {{99, 79}, Qt::RightEdge | Qt::BottomEdge},
      {{100, 40}, {}},  // outside
      {{-1, 40}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CWindowFrameInput::EdgesAt(size, c.point), c.edges) << c.point.x() << "," << c.point.y();
}

}  // namespace
}  // namespace LM
