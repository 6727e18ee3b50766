/*
 * Turns the checked and adjusted remembered rectangle from its edges into a position and a size.
 */
#include "viewer/frame/client_pos.h"

#include "common/saved_window_rect.h"

namespace LM {

std::optional<QRect> RestoreRectFromClientPos(const RECT& p) {
  const std::optional<RECT> rect = OpenRectFromClientPos(p);
  if (!rect) return std::nullopt;
  return QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
}

}  // namespace LM
