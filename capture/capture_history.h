#pragma once
// Undo and redo of annotation strokes as pictures. Each entry keeps only the
// selection's pixels (the selection cannot move while the undo history has
// entries, and redo refuses once it moved). Once all of them together pass
// the budget the oldest steps are merged into the base: the picture undo
// stops at, which the window shows in place of the frozen screen, so what is
// on screen is always what a copy takes.

#include <QImage>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/win/win_types.h"

namespace LM::capture {

struct HistoryPicture {
  QImage pixels;  // the work picture's pixels inside `rect`
  QRect rect;
};

class CCaptureHistory {
 public:
  static constexpr std::size_t kDefaultBudgetBytes = std::size_t{256} << 20;

  enum class UndoResult { kStartOver, kUndone, kUndoneToEmpty };
  enum class RedoResult { kDropped, kNothing, kRedone };

  explicit CCaptureHistory(std::size_t budget_bytes = kDefaultBudgetBytes)
      : budget_(budget_bytes) {}

  static HistoryPicture Take(const QImage& work, const RECT& selection);

  // A finished stroke's picture from before it; the redo history stays.
  void Record(HistoryPicture before);
  // kStartOver: nothing to undo; the redo history was emptied and the caller
  // starts over. Otherwise `work` shows the picture from before the newest
  // stroke.
  UndoResult Undo(QImage& work, const RECT& selection);
  RedoResult Redo(QImage& work, const RECT& selection);
  void Clear();

  bool undo_empty() const { return undo_.empty(); }
  std::size_t undo_size() const { return undo_.size(); }
  std::size_t redo_size() const { return redo_.size(); }
  std::size_t bytes() const;

  // The oldest picture undo reaches, pasted over the frozen screen; null
  // pixels while no step was merged. Its serial changes with it.
  const HistoryPicture& base() const { return base_; }
  std::uint64_t base_serial() const { return base_serial_; }

 private:
  static void Paste(QImage& work, const HistoryPicture& picture);
  void Trim();

  std::size_t budget_;
  std::deque<HistoryPicture> undo_;
  std::deque<HistoryPicture> redo_;
  HistoryPicture current_;  // the picture on show after an undo or redo
  RECT selection_at_undo_{};
  HistoryPicture base_;  // shares its pixels with the oldest undo entry
  std::uint64_t base_serial_ = 0;
};

}  // namespace LM::capture
