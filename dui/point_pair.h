#pragma once
// Layout values of the form "x,y" (positions, offsets, sizes).

#include <string>

#include <QPoint>

namespace SOUI {

// Reads "x,y" into `point`, stopping at the first value that is missing or
// no number: that one and any after it stay as they were.
void ReadPointPair(const std::wstring& text, QPoint* point);

}  // namespace SOUI
