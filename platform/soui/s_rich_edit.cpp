/*
 * Wraps exactly one Qt editor at a time: a QLineEdit, or a QPlainTextEdit in multi-line mode.
 * MakeEditor builds it and rebuilds it when the mode flips, carrying the text across. Each method
 * dispatches on whichever of line_ and text_ is non-null. The editor's textChanged signal leads to
 * OnTextChanged, which enforces maxBuf_ for the multi-line editor and fires EN_CHANGE. The
 * editor's geometry always follows the client rectangle minus inset_, and is reset on resize and
 * on an "inset" change.
 */
#include "platform/soui/s_rich_edit.h"

#include <algorithm>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTextBlock>
#include <QTextCursor>

#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

SRichEdit::SRichEdit() {
  setCursor(Qt::IBeamCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Every editor starts single-line; "multilines" rebuilds it.
  MakeEditor(false);
}

QWidget* SRichEdit::GetEditor() const {
  return line_ ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(text_);
}

void SRichEdit::MakeEditor(bool multiLine) {
  // The text is read before the old editor goes. In the constructor neither editor exists yet, so
  // it is empty and nothing is restored.
  std::wstring keep = GetWindowText();
  delete line_;
  delete text_;
  line_ = nullptr;
  text_ = nullptr;
  QWidget* editor;
  if (multiLine) {
    text_ = new QPlainTextEdit(this);
    text_->setFrameShape(QFrame::NoFrame);
    connect(text_, &QPlainTextEdit::textChanged, this, [this] { OnTextChanged(); });
    editor = text_;
  } else {
    line_ = new QLineEdit(this);
    line_->setFrame(false);
    connect(line_, &QLineEdit::textChanged, this, [this] { OnTextChanged(); });
    editor = line_;
  }
  // The window draws the background and skin; the editor only the text.
  editor->setAttribute(Qt::WA_TranslucentBackground);
  editor->setStyleSheet(QStringLiteral("background: transparent;"));
  setFocusProxy(editor);
  // With the default inset {2,0,2,0}, a 100×24 window gives the editor QRect(2,0,96,24).
  editor->setGeometry(rect().marginsRemoved(inset_));
  editor->show();
  // Set after the build, since SetAttribute compares against it to decide on a rebuild.
  multiLine_ = multiLine;
  // Restoring the text goes through the new editor's textChanged, so it fires EN_CHANGE.
  if (!keep.empty()) SetWindowText(keep);
}

HRESULT SRichEdit::SetAttribute(const std::wstring& name, const std::wstring& value,
                                BOOL loading) {
  std::wstring key = ToLowerAscii(name);
  HRESULT hr = S_FALSE;
  if (key == L"multilines" || key == L"multiline") {
    // A rebuild happens only when the mode actually changes, so repeating the attribute keeps the
    // editor and its selection.
    if (BoolFromString(value) != multiLine_) MakeEditor(BoolFromString(value));
  } else if (key == L"readonly") {
    SetReadOnly(BoolFromString(value));
  } else if (key == L"password") {
    // Echo mode exists only on the single-line editor; the multi-line one ignores this flag.
    password_ = BoolFromString(value);
    if (line_) line_->setEchoMode(password_ ? QLineEdit::Password : QLineEdit::Normal);
  } else if (key == L"maxbuf") {
    // A negative value becomes 0, meaning no limit; the line editor then gets 32767. For the
    // multi-line editor the limit is enforced in OnTextChanged.
    maxBuf_ = std::max(0, IntFromString(value));
    if (line_) line_->setMaxLength(maxBuf_ > 0 ? maxBuf_ : 32767);
  } else if (key == L"number") {
    number_ = BoolFromString(value);
    // The validator is parented to line_, so it goes away with that editor; nullptr removes digit
    // checking.
    if (line_)
      line_->setValidator(number_ ? new QRegularExpressionValidator(
                                        QRegularExpression(QStringLiteral("[0-9]*")), line_)
                                  : nullptr);
  } else if (key == L"inset") {
    std::vector<std::wstring> parts = SplitTrimmed(value, L',');
    // Any count of parts other than four keeps the old inset, but the geometry is reapplied either
    // way.
    if (parts.size() == 4)
      inset_ = QMargins(IntFromString(parts[0]), IntFromString(parts[1]), IntFromString(parts[2]),
                        IntFromString(parts[3]));
    GetEditor()->setGeometry(rect().marginsRemoved(inset_));
  } else {
    // Unknown keys go to the base class, and its result is returned as is. Font and text colour
    // are then copied into the editor, because the editor draws the text itself.
    hr = SWindow::SetAttribute(name, value, loading);
    if (key == L"font" || key == L"colortext") {
      GetEditor()->setFont(GetStyle().GetFont(0, GetScale()));
      QPalette palette = GetEditor()->palette();
      palette.setColor(QPalette::Text, SRenderTarget::ToQColor(GetStyle().GetTextColor(0)));
      GetEditor()->setPalette(palette);
    }
    return hr;
  }
  // Keys handled here reach AfterAttribute with S_FALSE.
  return AfterAttribute(name, value, loading, hr);
}

std::wstring SRichEdit::GetWindowText(BOOL) const {
  if (line_) return FromQString(line_->text());
  return text_ ? FromQString(text_->toPlainText()) : std::wstring();
}

void SRichEdit::SetWindowText(const std::wstring& text) {
  QString value = ToQString(SApplication::StringFromValue(text));
  if (line_) line_->setText(value);
  else if (text_) text_->setPlainText(value);
}

void SRichEdit::OnPaint(SRenderTarget* rt) {
  const QRect rect = GetClientRect();
  rt->FillSolidRect(rect, GetStyle().GetBkgndColor());
  if (SSkinObjBase* skin = GetBkgndSkin()) skin->Draw(rt, rect, GetStateIndex());
}

void SRichEdit::OnTextChanged() {
  // For example, with maxBuf_ 5, "abcdef" is cut to "abcde" with the caret at the end. The signal
  // blocker keeps setPlainText from re-entering this method.
  if (text_ && maxBuf_ > 0 && text_->toPlainText().size() > maxBuf_) {
    // Typing past the limit is undone at once; the event below reports the
    // text as it stays.
    QSignalBlocker block(text_);
    QString cut = text_->toPlainText().left(maxBuf_);
    text_->setPlainText(cut);
    text_->moveCursor(QTextCursor::End);
  }
  EventRENotify event(this);
  event.iNotify = EN_CHANGE;
  FireEvent(event);
}

void SRichEdit::SetSel(int start, int end) {
  int length = static_cast<int>(GetWindowText().size());
  if (start < 0) {
    if (line_) line_->deselect();
    if (text_) {
      QTextCursor c = text_->textCursor();
      c.clearSelection();
      text_->setTextCursor(c);
    }
    return;
  }
  // An `end` that is negative or past the text becomes its length, and `start` is capped to it.
  // With "hello", SetSel(0, -1) selects positions 0 to 5.
  if (end < 0 || end > length) end = length;
  start = std::min(start, length);
  if (line_) {
    line_->setSelection(start, end - start);
  } else if (text_) {
    QTextCursor c = text_->textCursor();
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    text_->setTextCursor(c);
  }
}

void SRichEdit::GetSel(int* start, int* end) const {
  int s = 0, e = 0;
  if (line_) {
    if (line_->hasSelectedText()) {
      s = line_->selectionStart();
      e = line_->selectionEnd();
    } else {
      // With no selection, both ends are the caret, giving an empty range there.
      s = e = line_->cursorPosition();
    }
  } else if (text_) {
    QTextCursor c = text_->textCursor();
    s = c.selectionStart();
    e = c.selectionEnd();
  }
  if (start) *start = s;
  if (end) *end = e;
}

std::wstring SRichEdit::GetSelText() const {
  if (line_) return FromQString(line_->selectedText());
  if (!text_) return {};
  // Qt writes paragraph breaks as U+2029 in a selection.
  QString selected = text_->textCursor().selectedText();
  selected.replace(QChar(0x2029), QLatin1Char('\n'));
  return FromQString(selected);
}

void SRichEdit::ReplaceSel(const std::wstring& text) {
  if (line_) line_->insert(ToQString(text));
  else if (text_) text_->insertPlainText(ToQString(text));
}

BOOL SRichEdit::GetReadOnly() const {
  // With neither editor present this is false.
  return line_ ? line_->isReadOnly() : text_ && text_->isReadOnly();
}

void SRichEdit::SetReadOnly(BOOL readOnly) {
  if (line_) line_->setReadOnly(readOnly);
  if (text_) text_->setReadOnly(readOnly);
}

void SRichEdit::SetPlaceholder(const std::wstring& text) {
  if (line_) line_->setPlaceholderText(ToQString(text));
  if (text_) text_->setPlaceholderText(ToQString(text));
}

void SRichEdit::resizeEvent(QResizeEvent* event) {
  SWindow::resizeEvent(event);
  GetEditor()->setGeometry(rect().marginsRemoved(inset_));
}

void SRichEdit::OnSetFocus() {
  // Focus goes to the Qt editor before the base handler runs, so typing reaches it.
  GetEditor()->setFocus();
  SWindow::OnSetFocus();
}

}  // namespace SOUI
