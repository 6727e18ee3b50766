#pragma once
// One picture shown centred at its own size (cut by the control when it is
// larger), loaded from a file or from memory. A picture that cannot be
// loaded is replaced by "ico/default.png" in the program's folder; without
// that one too the control paints as a plain window.

#include <cstddef>
#include <string>

#include <QImage>

#include "platform/soui/s_window.h"

namespace SOUI {

class SImgCanvas : public SWindow {
  SOUI_CLASS_NAME(SImgCanvas, SWindow, L"imgcanvas")
 public:
  // Only regular files are read: a pipe or device would block the window.
  // The result, even none, becomes the picture; always TRUE.
  BOOL LoadFromFile(const std::wstring& path);
  // Falls back to the default picture when the bytes are no picture.
  BOOL LoadFromMemory(const void* data, size_t size);
  // No repaint.
  void SetPicture(const QImage& picture) { picture_ = picture; }
  const QImage& GetPicture() const { return picture_; }

 protected:
  void OnPaint(SRenderTarget* rt) override;
  // The running program's folder.
  virtual std::wstring ProgramFolder() const;

 private:
  QImage picture_;
};

}  // namespace SOUI
