/*
 * Keeps pictures of the selection from before each stroke in two deques. Undo moves the picture on
 * show onto redo and pastes the newest undo entry; Redo does the reverse, but only while the
 * selection matches the one at the undo. After each change, Trim drops the oldest entries until
 * their bytes fit the budget, moving base_ forward and bumping its serial when an undo entry goes.
 */
#include "capture/capture_history.h"

#include <QPainter>

#include "capture/selection_geometry.h"

namespace LM::capture {

HistoryPicture CCaptureHistory::Take(const QImage& work, const RECT& selection) {
  // Clipped to the work picture, so a selection that runs off its edge keeps only pixels that
  // exist; the clipped rect is where Paste puts them back.
  const QRect rect = ToQRect(selection).intersected(work.rect());
  return {work.copy(rect), rect};
}

void CCaptureHistory::Paste(QImage& work, const HistoryPicture& picture) {
  if (picture.pixels.isNull()) return;
  QPainter painter(&work);
  // Source mode replaces pixels, alpha included, instead of blending the old picture over later
  // strokes.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(picture.rect.topLeft(), picture.pixels);
}

std::size_t CCaptureHistory::bytes() const {
  std::size_t total = static_cast<std::size_t>(current_.pixels.sizeInBytes());
  for (const auto& e : undo_) total += static_cast<std::size_t>(e.pixels.sizeInBytes());
  for (const auto& e : redo_) total += static_cast<std::size_t>(e.pixels.sizeInBytes());
  return total;
}

void CCaptureHistory::Trim() {
  // Stops at one undo entry and no redo even when still over budget, so the newest step can still
  // be undone.
  while (bytes() > budget_ && (undo_.size() > 1 || !redo_.empty())) {
    if (undo_.size() > 1) {
      // The picture before the dropped step cannot come back: the next one,
      // which holds that step, is where undo now stops.
      undo_.pop_front();
      base_ = undo_.front();
      ++base_serial_;
    } else {
      redo_.pop_front();
    }
  }
}

void CCaptureHistory::Record(HistoryPicture before) {
  undo_.push_back(std::move(before));
  Trim();
}

CCaptureHistory::UndoResult CCaptureHistory::Undo(QImage& work, const RECT& selection) {
  if (undo_.empty()) {
    redo_.clear();
    current_ = {};
    // Starting over shows the screen as it was at the start.
    if (!base_.pixels.isNull()) {
      base_ = {};
      ++base_serial_;
    }
    return UndoResult::kStartOver;
  }
  // With redo empty, the picture on show is taken fresh from work; otherwise current_ already
  // holds it from the last undo or redo.
  if (redo_.empty()) current_ = Take(work, selection);
  redo_.push_back(std::move(current_));
  current_ = std::move(undo_.back());
  undo_.pop_back();
  Paste(work, current_);
  selection_at_undo_ = selection;
  Trim();
  return undo_.empty() ? UndoResult::kUndoneToEmpty : UndoResult::kUndone;
}

CCaptureHistory::RedoResult CCaptureHistory::Redo(QImage& work, const RECT& selection) {
  // Redo pastes back only into the rectangle the undo saw; a selection that moved since then
  // empties the redo history.
  if (!SameRect(Normalized(selection_at_undo_), selection)) {
    redo_.clear();
    return RedoResult::kDropped;
  }
  if (redo_.empty()) return RedoResult::kNothing;
  undo_.push_back(std::move(current_));
  current_ = std::move(redo_.back());
  redo_.pop_back();
  Paste(work, current_);
  Trim();
  return RedoResult::kRedone;
}

void CCaptureHistory::Clear() {
  undo_.clear();
  redo_.clear();
  current_ = {};
  selection_at_undo_ = {};
  if (!base_.pixels.isNull()) {
    base_ = {};
    ++base_serial_;
  }
}

}  // namespace LM::capture
