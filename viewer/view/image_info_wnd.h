#pragma once
// The image information dialog: a normal tab with the picture's file facts
// and an EXIF tab, shown modally over the image view. It only displays the
// record it was given; the record stays the caller's and must outlive the
// dialog (it carries its own copy of the tags, see ImageFileInfo).

#include "common/lang_observer.h"
#include "platform/soui/s_host_dialog.h"
#include "platform/win/win_types.h"
#include "viewer/view/image_prop_exif_handler.h"
#include "viewer/view/image_prop_normal_handler.h"

namespace LM {

class ImageFileInfo;

class CImageInfoWnd : public SOUI::SHostDialog, public CLangObserver {
 public:
  static constexpr const wchar_t* kLayout = L"LAYOUT:XML_IMAGE_INFO_WND";

  explicit CImageInfoWnd(const ImageFileInfo* info);

  BOOL _HandleEvent(SOUI::EventArgs* event) override;
  // The texts are set once, when the dialog opens.
  void OnLanguageChanged() override {}

  const ImageFileInfo* Info() const { return info_; }
  const SOUI::CImagePropExifHandler& ExifHandler() const { return exifHandler_; }

 protected:
  BOOL OnInitDialog(HWND focus, LPARAM lParam) override;

 private:
  void ShowTab(bool normal);

  SOUI::CImagePropNormalHandler normalHandler_;
  SOUI::CImagePropExifHandler exifHandler_;
  SOUI::SWindow* normalPanel_ = nullptr;
  SOUI::SWindow* exifPanel_ = nullptr;
  const ImageFileInfo* info_;
  SOUI::SWindow* closeButton_ = nullptr;
  SOUI::SWindow* title_ = nullptr;
  SOUI::SWindow* normalOption_ = nullptr;
  SOUI::SWindow* exifOption_ = nullptr;
  SOUI::SWindow* okButton_ = nullptr;
  SOUI::SWindow* cancelButton_ = nullptr;
};

}  // namespace LM
