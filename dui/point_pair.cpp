/*
 * Parses "x,y" into a QPoint one field at a time: x is set before y is tried, and text with no
 * comma sets only x.
 */
#include "dui/point_pair.h"

#include "platform/soui/attr_values.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

void ReadPointPair(const std::wstring& text, QPoint* point) {
  const size_t comma = text.find(L',');
  int value = 0;
  if (!ParseInt(TrimBlanks(text.substr(0, comma)), &value)) return;
  point->setX(value);
  if (comma != std::wstring::npos && ParseInt(TrimBlanks(text.substr(comma + 1)), &value))
    point->setY(value);
}

}  // namespace SOUI
