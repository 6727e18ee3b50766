#pragma once
// What the two small bars over an animated or multi-image picture share: a
// toolkit window from a layout, a child overlay of the image view itself,
// dragged by its "imgDrop" picture (a press elsewhere on the bar does not
// move it), passing the picture-stepping keys on to the view (previous for
// Page Up, Left and Up; next for Page Down, Right and Down; every key counts
// as handled), and placed at the top middle of the view.

#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QPointer>

#include "platform/soui/s_host_wnd.h"
#include "platform/win/win_types.h"
#include "viewer/view/preview_popups.h"

namespace LM {

class IPreviewHost;

class CAnimationBarWnd : public QObject, public SOUI::SHostWnd, public IViewAnimationBar {
 public:
  ~CAnimationBarWnd() override;

  // Creates the hidden bar as a child of the view's window and builds its
  // layout. False when it exists already or the view is not a live window.
  bool CreateBar(HWND view);

  // Tooltips of the controls found, from the language texts.
  void ApplyTexts();
  // x = (view width - bar width) / 2, y = 8 % of the view height, in the
  // view's client coordinates (the rectangle is the view's on the screen).
  void PlaceBar(const RECT& viewRect);
  // The view's key handling: previous or next picture.
  void OnKeyDown(UINT key);

  // IViewAnimationBar.
  void Show(bool visible) override;
  void SetPlaying(bool) override {}
  void RefreshTexts() override;
  void PlaceInView(const RECT& viewRect) override { PlaceBar(viewRect); }
  RECT WindowRect() const override;

  BOOL _HandleEvent(SOUI::EventArgs* event) override;

 protected:
  // controls: the names looked up, each with its tooltip's language key.
  CAnimationBarWnd(const std::wstring& layout,
                   std::vector<std::pair<std::wstring, std::wstring>> controls,
                   IPreviewHost* mainWnd, CImagePreviewView* view);

  BOOL OnInitDialog(HWND focus, LPARAM lParam) override;
  // A command of a named control; false leaves the event unhandled.
  virtual bool OnCommand(const std::wstring& name) = 0;
  SOUI::SWindow* Control(const std::wstring& name) const;
  CImagePreviewView* View() const { return view_; }
  IPreviewHost* MainWnd() const { return mainWnd_; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<std::pair<std::wstring, std::wstring>> tips_;
  IPreviewHost* mainWnd_;
  CImagePreviewView* view_;
  // The layout's picture, gone with the layout.
  QPointer<SOUI::SWindow> drop_;
  bool dragging_ = false;
  QPoint dragFrom_;
  QPoint barFrom_;
};

}  // namespace LM
