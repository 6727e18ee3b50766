/*
 * Drives CCaptureHistory over a 64×48 work picture. Each stroke records the selection's pixels and
 * then paints a block of one colour inside it. Expected pictures are rebuilt by painting the same
 * blocks over the untouched frozen copy, so whole images compare exactly. The tests cover Undo's
 * and Redo's result codes, the loss of redo after the selection moves or a new stroke is made, and
 * a byte budget that merges the oldest steps into a base.
 */
#include "capture/capture_history.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace LM::capture {
namespace {

// A stroke paints the selection in one colour; pictures compare by colour.
class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = QImage(64, 48, QImage::Format_RGB32);
    work_.fill(qRgb(10, 10, 10));
    frozen_ = work_;
  }
  void Stroke(QRgb colour) {
    // The picture is taken before painting, so each entry holds what an Undo puts back.
    history_.Record(CCaptureHistory::Take(work_, sel_));
    // The block spans (12,12) to (32,22), inside sel_ {10,10,40,30}, so a picture of the selection
    // covers every painted pixel.
    QPainter(&work_).fillRect(QRect(12, 12, 20, 10), colour);
  }
  QImage Expect(std::initializer_list<QRgb> strokes) const {
    QImage out = frozen_;
    for (QRgb c : strokes) QPainter(&out).fillRect(QRect(12, 12, 20, 10), c);
    return out;
  }

  // The frozen picture with the history's merged base over it.
  QImage Base() const {
    QImage out = frozen_;
    // A null base means nothing has been merged yet, and the frozen picture alone stands for it.
    if (!history_.base().pixels.isNull())
      QPainter(&out).drawImage(history_.base().rect.topLeft(), history_.base().pixels);
    return out;
  }

  QImage work_, frozen_;
  RECT sel_{10, 10, 40, 30};
  CCaptureHistory history_;
};

constexpr QRgb A = 0xffff0000, B = 0xff00ff00, C = 0xff0000ff, D = 0xffffff00;

TEST_F(HistoryTest, ThreeUndosReachTheFrozenScreenAndThreeRedosComeBack) {
  Stroke(A);
  Stroke(B);
  Stroke(C);
  EXPECT_EQ(history_.Undo(work_, sel_), CCaptureHistory::UndoResult::kUndone);
  EXPECT_EQ(history_.Undo(work_, sel_), CCaptureHistory::UndoResult::kUndone);
  // The third undo reaches the first recorded picture and reports that the undo list is now empty.
  EXPECT_EQ(history_.Undo(work_, sel_), CCaptureHistory::UndoResult::kUndoneToEmpty);
  EXPECT_EQ(work_, frozen_);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(history_.Redo(work_, sel_), CCaptureHistory::RedoResult::kRedone);
  EXPECT_EQ(work_, Expect({C}));
  EXPECT_EQ(history_.Redo(work_, sel_), CCaptureHistory::RedoResult::kNothing);
}

TEST_F(HistoryTest, UndoPastTheStartStartsOverAndEmptiesRedo) {
  Stroke(A);
  history_.Undo(work_, sel_);
  EXPECT_EQ(history_.redo_size(), 1u);
  // An undo with nothing left to undo starts over and empties the redo list as well.
  EXPECT_EQ(history_.Undo(work_, sel_), CCaptureHistory::UndoResult::kStartOver);
  EXPECT_EQ(history_.redo_size(), 0u);
}

TEST_F(HistoryTest, RedoAfterTheSelectionMovedDropsTheRedoHistory) {
  Stroke(A);
  history_.Undo(work_, sel_);
  const RECT moved{20, 10, 50, 30};
  // The selection moved from {10,10,40,30} to {20,10,50,30}, so the saved picture no longer fits:
  // redo is dropped and the work picture is left as it was.
  EXPECT_EQ(history_.Redo(work_, moved), CCaptureHistory::RedoResult::kDropped);
  EXPECT_EQ(history_.redo_size(), 0u);
  EXPECT_EQ(work_, frozen_);
}

TEST_F(HistoryTest, AStrokeAfterAnUndoIsNotSavedForRedo) {
  Stroke(A);
  Stroke(B);
  history_.Undo(work_, sel_);
  Stroke(C);
  // After C is undone, the two redos give A and then A with B; C never comes back.
  history_.Undo(work_, sel_);
  EXPECT_EQ(work_, Expect({A}));
  history_.Redo(work_, sel_);
  EXPECT_EQ(work_, Expect({A}));
  history_.Redo(work_, sel_);
  EXPECT_EQ(work_, Expect({A, B}));
}

TEST(CaptureHistoryBudget, KeepsOnlyTheSelectionAndDropsTheOldestPastTheBudget) {
  QImage work(4000, 3000, QImage::Format_RGB32);
  work.fill(Qt::white);
  const RECT sel{0, 0, 100, 100};  // 40,000 bytes an entry, not a screen's 48 MB
  // Each entry is 100×100×4 bytes, 40,000 in all, so a 100,000-byte budget holds two of the five
  // records.
  CCaptureHistory history(100'000);
  for (int i = 0; i < 5; ++i) history.Record(CCaptureHistory::Take(work, sel));
  EXPECT_LE(history.bytes(), 100'000u);
  EXPECT_EQ(history.undo_size(), 2u);
}

TEST_F(HistoryTest, PastTheBudgetTheOldestStepsMergeIntoTheBaseWhereUndoStops) {
  // 30 × 20 RGB32 entries of 2,400 bytes: room for three pictures.
  history_ = CCaptureHistory(3 * 2400);
  Stroke(A);
  Stroke(B);
  Stroke(C);
  EXPECT_EQ(history_.undo_size(), 3u);
  EXPECT_TRUE(history_.base().pixels.isNull());
  const auto serial = history_.base_serial();
  // A fourth 2,400-byte picture would exceed 7,200 bytes, so the oldest step is folded into the
  // base and its serial changes.
  Stroke(D);  // the fourth: the picture before A cannot stay
  EXPECT_EQ(history_.undo_size(), 3u);
  EXPECT_NE(history_.base_serial(), serial);
  EXPECT_EQ(Base(), Expect({A})) << "the base holds the merged first stroke";

  // The first undo keeps one more picture, so one more step merges; undo
  // then stops at the base, which shows what the work picture holds.
  EXPECT_EQ(history_.Undo(work_, sel_), CCaptureHistory::UndoResult::kUndone);
  EXPECT_EQ(work_, Expect({C}));
  EXPECT_EQ(history_.Undo(work_, sel_), CCaptureHistory::UndoResult::kUndoneToEmpty);
  EXPECT_EQ(work_, Expect({B}));
  // Undo stops at the base, so the work picture now matches it exactly.
  EXPECT_EQ(Base(), work_);
  EXPECT_LE(history_.bytes(), 3u * 2400);
  // Past the base, undo starts over and discards the merged base too.
  EXPECT_EQ(history_.Undo(work_, sel_), CCaptureHistory::UndoResult::kStartOver);
  EXPECT_TRUE(history_.base().pixels.isNull()) << "starting over shows the screen as at the start";
}

}  // namespace
}  // namespace LM::capture
