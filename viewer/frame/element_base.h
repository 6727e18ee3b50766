#pragma once
// A part of a layered popup's picture that takes part in the mouse handling
// of its drawer (CLayeredUiDrawer): a named rectangle with a state. The base
// draws nothing; a button element draws a picture per state.

#include <string>

#include <QRect>

class QPainter;

namespace LM {

class ElementBase {
 public:
  enum State : int { kNormal = 0, kHover = 1, kPressed = 2 };
  // Only elements of this kind are hit by the pointer.
  static constexpr int kMouseKind = 3;

  // rect: in the popup's client coordinates.
  ElementBase(std::wstring name, const QRect& rect);
  virtual ~ElementBase() = default;
  ElementBase(const ElementBase&) = delete;
  ElementBase& operator=(const ElementBase&) = delete;

  virtual void SetState(int state) { state_ = state; }
  virtual void Draw(QPainter& /*painter*/) {}

  const std::wstring& Name() const { return name_; }
  const QRect& Rect() const { return rect_; }
  int Kind() const { return kind_; }
  int State() const { return state_; }
  // An armed element reports its next press; the press disarms it until the
  // button goes up again.
  bool IsArmed() const { return armed_; }
  void SetArmed(bool armed) { armed_ = armed; }

 private:
  std::wstring name_;
  QRect rect_;
  int kind_ = kMouseKind;
  int state_ = kNormal;
  bool armed_ = true;
};

}  // namespace LM
