/*
 * Gives nothing when all four saved sides are zero or negative; otherwise clamps the left and top
 * at 0 and keeps the saved size only above 350 both ways, else 800 by 650.
 */
#include "viewer/client_pos.h"

#include <algorithm>

namespace LM {

std::optional<QRect> RestoreRectFromClientPos(const RECT& p) {
  if (p.left <= 0 && p.top <= 0 && p.right <= 0 && p.bottom <= 0) return std::nullopt;
  const int x = std::max<LONG>(p.left, 0);
  const int y = std::max<LONG>(p.top, 0);
  if (p.right - p.left > 350 && p.bottom - p.top > 350) return QRect(x, y, p.right - x, p.bottom - y);
  return QRect(x, y, 800, 650);
}

}  // namespace LM
