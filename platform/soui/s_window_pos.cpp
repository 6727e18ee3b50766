/*
 * Turns the placement attributes into stored items, an optional width and height and fractional
 * offsets, then into a rectangle in parent coordinates. Each Parse function works on locals and
 * assigns only on success, so a malformed value leaves the earlier placement in force. Compute
 * resolves each item against the parent's length and the previous sibling's edges, asks for the
 * content size only when a side needs it, clamps the size at zero and applies the offset last.
 */
#include "platform/soui/s_window_pos.h"

#include <algorithm>
#include <cmath>

#include "platform/soui/toolkit_text.h"

namespace SOUI {

// The first character picks the reference and is stripped; the rest must parse as a layout size.
// For example "-10" becomes End with 10, and "50%" becomes Percent with 50.
bool SWindowPos::ParseItem(const std::wstring& raw, bool allowSize, Item* item) {
  std::wstring text = TrimBlanks(raw);
  if (text.empty()) return false;
  Item parsed;
  std::wstring number = text;
  switch (text[0]) {
    case L'@':
      // "@" is accepted only where allowSize is true, which ParsePos gives to x2 and y2.
      if (!allowSize) return false;
      parsed.ref = Ref::Size;
      number = text.substr(1);
      break;
    case L'[':
      parsed.ref = Ref::PrevFar;
      number = text.substr(1);
      break;
    case L'{':
      parsed.ref = Ref::PrevNear;
      number = text.substr(1);
      break;
    case L'|':
      parsed.ref = Ref::Center;
      number = text.substr(1);
      break;
    case L'-':
      parsed.ref = Ref::End;
      number = text.substr(1);
      break;
    default:
      if (text.back() == L'%') {
        parsed.ref = Ref::Percent;
        number = text.substr(0, text.size() - 1);
      }
      break;
  }
  if (!SLayoutSize::Parse(number, &parsed.value)) return false;
  // A size item may not be negative.
  if (parsed.ref == Ref::Size && parsed.value.value() < 0) return false;
  *item = parsed;
  return true;
}

bool SWindowPos::ParsePos(const std::wstring& text) {
  std::vector<std::wstring> parts = SplitTrimmed(text, L',');
  if (parts.size() != 2 && parts.size() != 4) return false;
  std::vector<Item> items(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    // Items fill a temporary vector, so one bad item leaves items_ as it was.
    if (!ParseItem(parts[i], i >= 2, &items[i])) return false;
  }
  items_ = std::move(items);
  return true;
}

bool SWindowPos::ParseLength(const std::wstring& text, std::optional<SLayoutSize>* out) {
  std::wstring value = TrimBlanks(text);
  // "-1" and "wrap_content" (in any case) are tested before parsing, because -1 would otherwise be
  // rejected as negative; both empty the optional, which means the size comes from the content.
  if (value == L"-1" || EqualsNoCase(value, L"wrap_content")) {
    out->reset();
    return true;
  }
  SLayoutSize size;
  if (!SLayoutSize::Parse(value, &size) || size.value() < 0) return false;
  *out = size;
  return true;
}

bool SWindowPos::ParseWidth(const std::wstring& text) { return ParseLength(text, &width_); }

bool SWindowPos::ParseHeight(const std::wstring& text) { return ParseLength(text, &height_); }

bool SWindowPos::ParseSize(const std::wstring& text) {
  std::vector<std::wstring> parts = SplitTrimmed(text, L',');
  if (parts.size() != 2) return false;
  std::optional<SLayoutSize> w, h;
  // Both halves are parsed before either is stored, so "10,x" changes neither side.
  if (!ParseLength(parts[0], &w) || !ParseLength(parts[1], &h)) return false;
  width_ = w;
  height_ = h;
  return true;
}

bool SWindowPos::ParseOffset(const std::wstring& text) {
  std::vector<std::wstring> parts = SplitTrimmed(text, L',');
  if (parts.size() != 2) return false;
  // std::stof throws when a part holds no number or is out of range; the catch turns that into
  // false.
  try {
    float x = std::stof(parts[0]);
    float y = std::stof(parts[1]);
    // "inf" and "nan" parse, so they are rejected here.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    offsetX_ = x;
    offsetY_ = y;
    return true;
  } catch (...) {
    return false;
  }
}

// With parentLength 200: End 10 gives 190, Center -20 gives 80, and Percent 50 gives
// lround(200*50/100) = 100. Percent uses the raw value, not the scaled pixels.
int SWindowPos::Resolve(const Item& item, int parentLength, int prevNear, int prevFar,
                        int scale) {
  int v = item.value.ToPixels(scale);
  switch (item.ref) {
    case Ref::Start: return v;
    case Ref::End: return parentLength - v;
    case Ref::Center: return parentLength / 2 + v;
    case Ref::Percent:
      return static_cast<int>(std::lround(parentLength * item.value.value() / 100.0f));
    case Ref::PrevNear: return prevNear + v;
    case Ref::PrevFar: return prevFar + v;
    case Ref::Size: return v;
  }
  return v;
}

QRect SWindowPos::Compute(const QSize& parent, const QRect* prev,
                          const std::function<QSize()>& desired, int scale) const {
  // Without a previous sibling, both of its edges are 0, the parent's near edge.
  int prevLeft = prev ? prev->left() : 0;
  int prevRight = prev ? prev->left() + prev->width() : 0;
  int prevTop = prev ? prev->top() : 0;
  int prevBottom = prev ? prev->top() + prev->height() : 0;

  QSize content;
  bool contentKnown = false;
  // The desired size is computed at most once, and only when a side needs it; a null callback
  // yields QSize(), whose -1 sides are clamped to 0 below.
  auto contentSize = [&]() {
    if (!contentKnown) {
      content = desired ? desired() : QSize();
      contentKnown = true;
    }
    return content;
  };

  int x1 = 0, y1 = 0, w = 0, h = 0;
  if (items_.size() == 4) {
    x1 = Resolve(items_[0], parent.width(), prevLeft, prevRight, scale);
    y1 = Resolve(items_[1], parent.height(), prevTop, prevBottom, scale);
    // "@80" with x1 = 10 gives x2 = 90, so the width is 80.
    int x2 = items_[2].ref == Ref::Size
                 ? x1 + items_[2].value.ToPixels(scale)
                 : Resolve(items_[2], parent.width(), prevLeft, prevRight, scale);
    int y2 = items_[3].ref == Ref::Size
                 ? y1 + items_[3].value.ToPixels(scale)
                 : Resolve(items_[3], parent.height(), prevTop, prevBottom, scale);
    w = x2 - x1;
    h = y2 - y1;
  } else {
    if (items_.size() == 2) {
      x1 = Resolve(items_[0], parent.width(), prevLeft, prevRight, scale);
      y1 = Resolve(items_[1], parent.height(), prevTop, prevBottom, scale);
    }
    // Without pos the origin stays 0,0 and each side without an explicit length fills the parent.
    bool fill = items_.empty();
    w = width_ ? width_->ToPixels(scale) : (fill ? parent.width() : contentSize().width());
    h = height_ ? height_->ToPixels(scale) : (fill ? parent.height() : contentSize().height());
  }
  w = std::max(0, w);
  h = std::max(0, h);
  // The offset applies after clamping, so it scales with the final size: -0.5 with a width of 80
  // moves x1 back by 40.
  x1 += static_cast<int>(std::lround(offsetX_ * static_cast<float>(w)));
  y1 += static_cast<int>(std::lround(offsetY_ * static_cast<float>(h)));
  return QRect(x1, y1, w, h);
}

}  // namespace SOUI
