#pragma once
// The application's answer to the main layout's real-window placeholder
// "ImagePreview": it makes the image view as a child of the host window,
// hands the host its pointer, and destroys the view with the placeholder.
// Placeholders of any other class get no window. UI thread only.

#include <QPointer>

#include "platform/soui/obj_ref.h"
#include "platform/soui/real_wnd_handler.h"
#include "viewer/view/image_preview_view.h"

namespace LM {

class IPreviewHost;

class ImagePreviewRealwndHandler
    : public SOUI::TObjRefImpl2<SOUI::IRealWndHandler, ImagePreviewRealwndHandler> {
 public:
  static constexpr const wchar_t* kClassName = L"ImagePreview";
  static constexpr const wchar_t* kWindowText = L"PreviewView";

  explicit ImagePreviewRealwndHandler(IPreviewHost* mainWindow,
                                      CImagePreviewView::Services services = {});
  ~ImagePreviewRealwndHandler() override;

  HWND OnRealWndCreate(SOUI::SRealWnd* wnd) override;
  void OnRealWndDestroy(SOUI::SRealWnd* wnd) override;
  BOOL OnRealWndInit(SOUI::SRealWnd*) override { return FALSE; }
  BOOL OnRealWndSize(SOUI::SRealWnd*) override { return FALSE; }
  // The view is placed by its own layout, which the host drives.
  BOOL OnRealWndPosition(SOUI::SRealWnd*, const RECT&) override { return TRUE; }

  CImagePreviewView* View() const { return view_.data(); }

 private:
  void DestroyView();

  IPreviewHost* mainWindow_;
  CImagePreviewView::Services services_;
  // The host widget may delete the view with itself first.
  QPointer<CImagePreviewView> view_;
};

}  // namespace LM
