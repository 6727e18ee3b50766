/*
 * The view's menu, file, clipboard, print, wallpaper, crop, capture and settings commands, as
 * defined here, take no action: each bool command returns false, UpdateMenuStates returns 0, and
 * the void ones return at once.
 */
#include "viewer/image_preview_view.h"

namespace LM {

void CImagePreviewView::PrepareContextMenu() {}
void CImagePreviewView::SetMenuTexts() {}
int CImagePreviewView::UpdateMenuStates() { return 0; }
void CImagePreviewView::ShowContextMenu(int, int) {}
void CImagePreviewView::OnRightMenuCommand(int) {}
void CImagePreviewView::UpdateOpenWith(const std::wstring&) {}
bool CImagePreviewView::SaveAs() { return false; }
bool CImagePreviewView::SaveCurrentFrame() { return false; }
bool CImagePreviewView::Print(HWND) { return false; }
bool CImagePreviewView::CopyToClipboard() { return false; }
bool CImagePreviewView::DeleteCurrent() { return false; }
void CImagePreviewView::SetWallpaper(int) {}
void CImagePreviewView::SetWheelMode(int) {}
void CImagePreviewView::StartCrop() {}
void CImagePreviewView::StartScreenCapture() {}
void CImagePreviewView::OpenSettingsProgram() {}

}  // namespace LM
