/*
 * Makes the image view for placeholders of its own class. On each such placeholder it deletes any
 * earlier view, builds a new one as a child of the container's host widget, shows it, sends it
 * WM_INITDIALOG and hands it to the host. Destroying the placeholder, or the handler itself,
 * deletes the view.
 */
#include "viewer/view/image_preview_host_handler.h"

#include "platform/soui/s_host_wnd.h"
#include "platform/soui/s_real_wnd.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/ui/window_messages.h"
#include "viewer/view/preview_host.h"

namespace LM {

ImagePreviewRealwndHandler::ImagePreviewRealwndHandler(IPreviewHost* mainWindow,
                                                       CImagePreviewView::Services services)
    : mainWindow_(mainWindow), services_(services) {}

ImagePreviewRealwndHandler::~ImagePreviewRealwndHandler() { DestroyView(); }

HWND ImagePreviewRealwndHandler::OnRealWndCreate(SOUI::SRealWnd* wnd) {
  if (!wnd || wnd->GetRealWndParam().m_strClassName != kClassName) return nullptr;
  SOUI::SHostWnd* container = wnd->GetContainer();
  QWidget* parent = container ? container->GetHostWidget() : nullptr;
  if (!parent) return nullptr;
  // A second create for the same class replaces the earlier view rather than leaving two.
  DestroyView();
  auto* view = new CImagePreviewView(mainWindow_, services_);
  view_ = view;
  const HWND hwnd = view->Create(parent, kWindowText);
  if (!hwnd) {
    // A view whose window could not be made is deleted at once, and the host is never given it.
    DestroyView();
    return nullptr;
  }
  view->show();
  SendMessage(hwnd, WM_INITDIALOG, 0, 0);
  if (mainWindow_) mainWindow_->SetImageView(view);
  return hwnd;
}

void ImagePreviewRealwndHandler::OnRealWndDestroy(SOUI::SRealWnd* wnd) {
  if (!wnd || wnd->GetRealWndParam().m_strClassName != kClassName) return;
  DestroyView();
  // The host must not reach a view that is gone.
  if (mainWindow_) mainWindow_->SetImageView(nullptr);
}

void ImagePreviewRealwndHandler::DestroyView() {
  // The view's destructor unregisters its window before anything else goes.
  delete view_.data();
  view_ = nullptr;
}

}  // namespace LM
