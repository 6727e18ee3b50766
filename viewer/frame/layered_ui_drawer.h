#pragma once
// The look of a small layered popup (the exit-full-screen button, the crop
// bar): a background picture, an optional centred label and button elements,
// composed into a premultiplied picture of the background's size. The popup
// window takes that size and paints the picture at the drawer's alpha, which
// its fades step. UI thread only.

#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>

#include "platform/win/win_types.h"
#include "viewer/frame/button_element.h"

class QPainter;
class QWidget;

namespace LM {

class CLayeredUiDrawer {
 public:
  // A name no element can stand for twice: a new one replaces the old.
  static constexpr const wchar_t* kThumbnailElement = L"thumbnail_image";
  static constexpr int kLabelFontPx = 18;
  static constexpr int kFaceFontPx = 14;
  static constexpr int kMaxFaceLength = 32;

  CLayeredUiDrawer();
  ~CLayeredUiDrawer();
  CLayeredUiDrawer(const CLayeredUiDrawer&) = delete;
  CLayeredUiDrawer& operator=(const CLayeredUiDrawer&) = delete;

  // False when attached already or the handle is no widget window;
  // otherwise the window becomes translucent and is updated.
  bool Attach(HWND hwnd);
  // Composes the picture again, gives the window the picture's size (0 × 0
  // without a picture) and has it repainted.
  void Update();
  // The composed picture at the drawer's alpha, at (0, 0): the window's
  // paint.
  void Paint(QPainter& painter) const;
  const QImage& Surface() const { return surface_; }

  // Background, elements in list order, then the label.
  void Render(QPainter& painter);
  void DrawBackground(QPainter& painter);
  void DrawLabel(QPainter& painter);
  void DrawElements(QPainter& painter);

  // Ignored for null or an unnamed element; owned from then on.
  void AddElement(std::unique_ptr<ButtonElement> element);
  const std::vector<std::unique_ptr<ElementBase>>& Elements() const { return elements_; }
  // Every element back to normal; the last one under the point gets the
  // hover state, or, when down, the pressed state (which reports the click).
  // A button going up re-arms the pressed element. Updates.
  void OnMouse(POINT point, bool down);
  // The first element under the point, or null.
  ElementBase* HitTest(POINT point) const;

  void SetText(const std::wstring& text);
  const std::wstring& GetText() const { return text_; }
  void SetFontFace(const std::wstring& face);
  const QFont& GetFont() const { return font_; }
  void SetTextColor(COLORREF color) { textColor_ = color; }
  void SetTextOffset(int x, int y) { textOffset_ = QPoint(x, y); }

  void SetImage(const QImage& image) { image_ = image; }
  const QImage& GetImage() const { return image_; }
  void SetAlpha(BYTE alpha) { alpha_ = alpha; }
  BYTE GetAlpha() const { return alpha_; }
  // The "PIC" picture of that name; false when the module lacks it.
  bool LoadImageResource(const std::wstring& name);

 private:
  QWidget* window_ = nullptr;
  QImage surface_;
  QFont font_;
  std::wstring resourceName_;
  QImage image_;
  std::wstring text_;
  QPoint textOffset_;
  COLORREF textColor_ = 0xFFFFFF;
  BYTE alpha_ = 255;
  std::vector<std::unique_ptr<ElementBase>> elements_;
  ElementBase* pressed_ = nullptr;
};

}  // namespace LM
