#pragma once
// A button of a layered popup: a normal, a hover and a pushed picture (owned
// by the caller's popup), an optional caption drawn over it, and a callback
// told the button's name the moment it is pressed.

#include <string>

#include <QImage>
#include <QPoint>
#include <QRect>

#include "viewer/frame/element_base.h"

namespace LM {

class IButtonElemntCallback {
 public:
  virtual void OnElementClick(const std::wstring& name) = 0;

 protected:
  ~IButtonElemntCallback() = default;
};

class ButtonElement : public ElementBase {
 public:
  // Without a picture the caption is centred in a box of this size.
  static constexpr int kCaptionBoxSize = 40;
  static constexpr int kCaptionFontPx = 12;
  static constexpr int kSmallestCaptionFontPx = 9;

  using ElementBase::ElementBase;

  void SetNormalImage(const QImage& image) { normal_ = image; }
  void SetHoverImage(const QImage& image) { hover_ = image; }
  void SetPushImage(const QImage& image) { push_ = image; }
  void SetCaption(IButtonElemntCallback* callback, const std::wstring& caption, int x, int y);

  // Normal and hover pick their picture; pressed first reports the click
  // (when armed and told whom), then shows the pushed picture.
  void SetState(int state) override;
  void Draw(QPainter& painter) override;

  const QImage& CurrentImage() const { return current_; }
  const std::wstring& Caption() const { return caption_; }

  // Where the caption is drawn (in the popup's coordinates) and its font's
  // pixel size: centred on the picture past the caption offset, or, when it
  // does not fit there, made smaller and centred in the room right of twice
  // the offset (the pictures' icon band).
  struct CaptionLayout {
    QRect box;
    int fontPx = kCaptionFontPx;
  };
  CaptionLayout LayOutCaption() const;

 private:
  void DrawImage(QPainter& painter);
  void DrawCaption(QPainter& painter);

  QImage normal_;
  QImage hover_;
  QImage push_;
  QImage current_;
  std::wstring caption_;
  QPoint captionOffset_;
  IButtonElemntCallback* callback_ = nullptr;
};

}  // namespace LM
