#pragma once
// Placement of a window inside its parent, from the "pos", "width",
// "height", "size" and "offset" attributes.
//
// "pos" holds two or four items "x1,y1[,x2,y2]". Each item is a number
// (pixels, or "dp" to follow the scale) with an optional prefix:
//   (none)  from the parent's left/top edge      "10"
//   "-"     from the parent's right/bottom edge  "-10" ("-0" is the edge)
//   "|"     from the parent's centre             "|-20"
//   "%"     (suffix) share of the parent          "50%"
//   "["     from the previous sibling's far (right/bottom) edge  "[4"
//   "{"     from the previous sibling's near (left/top) edge     "{0"
//   "@"     (x2 and y2 only) a size: x2 = x1 + value             "@80"
// The previous sibling is the nearest earlier sibling that is visible;
// without one both its edges are the parent's near edge.
// With two items the size comes from "width"/"height" ("size" sets both),
// and where they are missing or "-1" from the window's desired size.
// Without "pos" the window starts at the parent's corner and fills it
// unless "width"/"height" say otherwise. "offset" = "fx,fy" moves the
// window by that fraction of its own size (-0.5,-0.5 centres it on x1,y1).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QRect>
#include <QSize>

#include "platform/soui/s_layout_size.h"

namespace SOUI {

class SWindowPos {
 public:
  enum class Ref { Start, End, Center, Percent, PrevNear, PrevFar, Size };
  struct Item {
    Ref ref = Ref::Start;
    SLayoutSize value;
  };

  // False (and nothing changes) for a malformed value.
  bool ParsePos(const std::wstring& text);
  bool ParseWidth(const std::wstring& text);
  bool ParseHeight(const std::wstring& text);
  bool ParseSize(const std::wstring& text);
  bool ParseOffset(const std::wstring& text);

  const std::vector<Item>& items() const { return items_; }

  // The rectangle in the parent's coordinates. `prev` is the previous
  // visible sibling's rectangle or null; `desired` is asked only when the
  // size comes from the content.
  QRect Compute(const QSize& parent, const QRect* prev, const std::function<QSize()>& desired,
                int scale) const;

 private:
  static bool ParseItem(const std::wstring& text, bool allowSize, Item* item);
  static bool ParseLength(const std::wstring& text, std::optional<SLayoutSize>* out);
  static int Resolve(const Item& item, int parentLength, int prevNear, int prevFar, int scale);

  std::vector<Item> items_;
  std::optional<SLayoutSize> width_;   // empty: from content (or parent without pos)
  std::optional<SLayoutSize> height_;
  float offsetX_ = 0.0f;
  float offsetY_ = 0.0f;
};

}  // namespace SOUI
