// The paint board: shapes kept after the button goes up, undo over its
// snapshots, typed text and the history folder's clean-up.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QTemporaryDir>

#include "dui/s_paint_board.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// The board fills (0,0) to (99,99), draws rectangles with a 4-pixel pen and keeps history, so each
// finished shape adds a snapshot.
const char kPaintBoardLayout[] = R"(
<SOUI size="200,200">
  <root colorBkgnd="#ffffff">
    <paintbar name="board" pos="0,0,@100,@100" penType="rectangle" penWidth="4" canHistory="1"/>
  </root>
</SOUI>)";

class PaintBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    app_->TplRegisterFactory<SPaintBoard>();
    ASSERT_TRUE(doc_.load_string(kPaintBoardLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    host_.ShowWindow(SW_SHOWNORMAL);
    soui_test::PumpPending();
    board_ = host_.FindChildByName2<SPaintBoard>(L"board");
    ASSERT_NE(board_, nullptr);
    // One grab so the board has been painted before any test sends input.
    Shot();
  }
  void TearDown() override { host_.DestroyWindow(); }
  QImage Shot() { return host_.GetHostWidget()->grab().toImage(); }
  // A single move between press and release gives the shape its full size; with release false the
  // shape is left pending.
  void Drag(QPoint from, QPoint to, bool release = true) {
    board_->SSendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(from.x(), from.y()));
    board_->SSendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(to.x(), to.y()));
    if (release) board_->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x(), to.y()));
  }
  // Alpha of the canvas at a point: 1 where nothing was drawn.
  int Ink(int x, int y) { return qAlpha(board_->GetCanvas().pixel(x, y)); }

  std::unique_ptr<SApplication> app_;
  pugi::xml_document doc_;
  SHostWnd host_;
  SPaintBoard* board_ = nullptr;
};

TEST_F(PaintBoardTest, AttributesRejectUnknownValues) {
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    bool accepted;
  } cases[] = {{L"penType", L"arrow", true}, {L"penType", L"Arrow", false},
               {L"penType", L"star", false}, {L"penColor", L"", false},
               {L"penWidth", L"0x3", true},  {L"penWidth", L"thick", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value, c.value + std::wcslen(c.value)));
    const int tool = board_->GetTool();
    const HRESULT hr = board_->SetAttribute(c.name, c.value, FALSE);
    EXPECT_EQ(SUCCEEDED(hr), c.accepted);
    // A rejected tool name must leave the previous tool in place rather than reset it.
    if (!c.accepted && std::wstring(c.name) == L"penType") {
      EXPECT_EQ(board_->GetTool(), tool);
    }
  }
  EXPECT_EQ(board_->GetTool(), SPaintBoard::kArrow);
  EXPECT_EQ(board_->GetPenWidth(), 3);
  EXPECT_EQ(board_->GetPenColor(), 0xff0000ffu) << "an empty colour changes nothing";
}

TEST_F(PaintBoardTest, ShapeIsKeptOnlyAfterTheButtonGoesUp) {
  ASSERT_FALSE(board_->GetCanvas().isNull());
  board_->SSendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(50, 50));
  EXPECT_EQ(Ink(10, 10), 1) << "moving without a press draws nothing";
  Drag({10, 10}, {60, 60}, false);
  // While the button is down the frame appears on screen but is not yet written into the canvas
  // image.
  EXPECT_EQ(Shot().pixelColor(11, 30), QColor(Qt::red)) << "shown while dragging";
  EXPECT_EQ(Ink(11, 30), 1) << "not kept yet";
  board_->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(60, 60));
  EXPECT_EQ(Ink(11, 30), 255);
  // The 4-pixel stroke lies on the inner side of the edge at x = 10, so x = 9 outside and x = 14
  // past the stroke both stay clear.
  EXPECT_EQ(Ink(9, 30), 1) << "the pen stays inside the frame";
  EXPECT_EQ(Ink(14, 30), 1);
}

TEST_F(PaintBoardTest, UndoStepsBackOneShapeAtATime) {
  // The first snapshot is the empty canvas, and Undo never removes it.
  EXPECT_EQ(board_->GetSnapshotCount(), 1u);
  board_->Undo();
  EXPECT_EQ(board_->GetSnapshotCount(), 1u) << "nothing to go back to";
  Drag({10, 10}, {30, 30});
  Drag({50, 50}, {90, 90});
  EXPECT_EQ(Ink(51, 70), 255);
  board_->Undo();
  // Undo restores the snapshot from before the second shape, so the first shape is still there.
  EXPECT_EQ(Ink(51, 70), 1);
  EXPECT_EQ(Ink(11, 20), 255);
  board_->Undo();
  EXPECT_EQ(Ink(11, 20), 1);
  EXPECT_EQ(board_->GetSnapshotCount(), 1u);
}

TEST_F(PaintBoardTest, MemorySnapshotsAreBounded) {
  // Forty shapes would give 41 snapshots; the count stops at kMemorySnapshots.
  for (int i = 0; i < 40; ++i) Drag({10, 10}, {20 + i, 20 + i});
  EXPECT_EQ(board_->GetSnapshotCount(), SPaintBoard::kMemorySnapshots);
}

TEST_F(PaintBoardTest, TypedAndComposedTextEditsAtTheCaret) {
  board_->SetTool(SPaintBoard::kText);
  // With the text tool, a button-up places the caret for typing at (10,40).
  board_->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(10, 40));
  // Backspace and Left on empty text do nothing, leaving the caret at 0.
  board_->SSendMessage(WM_CHAR, VK_BACK);
  board_->SSendMessage(WM_KEYDOWN, VK_LEFT);
  EXPECT_EQ(board_->GetCaretIndex(), 0) << "nothing before the caret";
  for (wchar_t ch : std::wstring(L"ab")) board_->SSendMessage(WM_CHAR, ch);
  board_->SSendMessage(WM_CHAR, 0x4e2d);
  // The character sent as 0x4e2d leaves the text at "ab", as the check below shows: Left moves the
  // caret from 2 to 1 and Backspace removes "a", leaving "b" with the caret at 0.
  board_->SSendMessage(WM_KEYDOWN, VK_LEFT);
  board_->SSendMessage(WM_CHAR, VK_BACK);
  EXPECT_EQ(board_->GetPendingText(), L"b");
  QInputMethodEvent preedit(QStringLiteral("zh"), {});
  // A preedit string alone does not change the pending text; only the commit below inserts at the
  // caret, giving "中b" with the caret after the inserted character.
  QCoreApplication::sendEvent(board_, &preedit);
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("中"));
  QCoreApplication::sendEvent(board_, &commit);
  EXPECT_EQ(board_->GetPendingText(), L"中b");
  EXPECT_EQ(board_->GetCaretIndex(), 1);
  board_->Undo();
  EXPECT_EQ(board_->GetPendingText(), L"") << "undo drops the text being typed";
}

TEST_F(PaintBoardTest, HistoryFolderKeepsFilesItDidNotWrite) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Both files exist before the board is given the folder, so they are files the board did not
  // write.
  const QString older = dir.filePath("0.png");
  const QString user = dir.filePath("notes.txt");
  for (const QString& path : {older, user}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mine");
  }
  ASSERT_TRUE(board_->SetHistoryFolder(dir.path().toStdWString()));
  Drag({10, 10}, {30, 30});
  Drag({50, 50}, {70, 70});
  // A finished shape is saved as 1.png beside the existing files, while 0.png keeps its contents.
  EXPECT_TRUE(QFile::exists(dir.filePath("1.png")));
  QFile kept(older);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "mine") << "never written over";
  kept.close();
  // Undo here goes back over the saved snapshots: the second shape disappears and the first stays.
  board_->Undo();
  EXPECT_EQ(Ink(51, 60), 1);
  EXPECT_EQ(Ink(11, 20), 255);
  // Destroying the window removes the numbered files the board wrote and leaves the rest.
  host_.DestroyWindow();
  EXPECT_TRUE(QFile::exists(older));
  EXPECT_TRUE(QFile::exists(user));
  EXPECT_FALSE(QFile::exists(dir.filePath("1.png")));
  EXPECT_FALSE(QFile::exists(dir.filePath("2.png")));
}

}  // namespace
}  // namespace SOUI
