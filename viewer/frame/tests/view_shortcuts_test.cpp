// The shortcuts that run the image view's commands reach both registered
// targets, the main window and the view, yet act once per key press.
#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "viewer/frame/accelerator_manager.h"
#include "viewer/frame/tests/main_frame_fixture.h"

namespace LM::frame_test_fixture {
namespace {

using ViewShortcutsTest = MainFrameTest;

TEST_F(ViewShortcutsTest, DeleteAndCopyActOnceWithTheViewRegisteredToo) {
  config_->SetDelFileToTipsDlg(0);
  MakeFrame();
  const fs::path dir = MakeFolder();
  ASSERT_TRUE(OpenFile(dir / "a.png"));
  CImagePreviewView* view = frame_->ImageView();
  // The window registered the view as it took it in.
  ASSERT_EQ(CAcceleratorManager::CountOf(CAccelerator(VK_DELETE, 0), view), 1);
  ASSERT_EQ(CAcceleratorManager::CountOf(CAccelerator(VK_DELETE, 0), frame_), 1);
  // The view is asked first: were it to act as well, a press would act twice.
  CAcceleratorManager::UnregisterAll(frame_);
  CAcceleratorManager::Register(frame_);

  EXPECT_TRUE(frame_->DispatchAccelerator(CInputEvent(nullptr, WM_KEYDOWN, VK_DELETE, 0, 0)));
  frame_test::PumpPending();
  int count = 0;
  ASSERT_EQ(view->FolderList()->GetCount(&count), 0);
  EXPECT_EQ(count, 2) << "one press, one file";
  EXPECT_FALSE(fs::exists(dir / "a.png"));
  EXPECT_TRUE(fs::exists(dir / "b.png"));
  EXPECT_TRUE(fs::exists(dir / "c.png"));
  EXPECT_EQ(ShownName(), L"b.png");

  int copies = 0;
  QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&] { ++copies; });
  EXPECT_TRUE(
      frame_->DispatchAccelerator(CInputEvent(nullptr, WM_KEYDOWN, 'C', 0, CAccelerator::kCtrl)));
  frame_test::PumpPending();
  EXPECT_EQ(copies, 1);
  EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
}

}  // namespace
}  // namespace LM::frame_test_fixture
