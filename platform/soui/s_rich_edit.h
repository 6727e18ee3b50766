#pragma once
// A text editor: one line, or several with "multiLines". Qt's editor does
// the typing, the caret and the input method; this window gives it the
// toolkit's shape: text, selection, read-only, password, a length limit
// ("maxBuf") and digits only ("number"). Every change of the text, by the
// user or by code, fires EventRENotify (16000) with EN_CHANGE.

#include <string>

#include "platform/soui/s_window.h"

class QLineEdit;
class QPlainTextEdit;

namespace SOUI {

class SRichEdit : public SWindow {
  SOUI_CLASS_NAME(SRichEdit, SWindow, L"richedit")
 public:
  SRichEdit();
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;

  std::wstring GetWindowText(BOOL raw = FALSE) const override;
  void SetWindowText(const std::wstring& text) override;
  // Character positions; `end` -1 means the end of the text. Start 0 and
  // end -1 select everything; start -1 clears the selection.
  void SetSel(int start, int end);
  void GetSel(int* start, int* end) const;
  std::wstring GetSelText() const;
  void ReplaceSel(const std::wstring& text);
  BOOL GetReadOnly() const;
  void SetReadOnly(BOOL readOnly);
  BOOL IsMultiLine() const { return multiLine_; }
  // The Qt editor underneath.
  QWidget* GetEditor() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void OnSetFocus() override;
  // Background and skin only: the editor draws the text (the window's own
  // text drawing would show it twice, and a password in clear).
  void OnPaint(SRenderTarget* rt) override;
  void SetPlaceholder(const std::wstring& text);

 private:
  void MakeEditor(bool multiLine);
  void OnTextChanged();

  bool multiLine_ = false;
  bool password_ = false;
  bool number_ = false;
  int maxBuf_ = 0;
  QMargins inset_{2, 0, 2, 0};
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
};

}  // namespace SOUI
