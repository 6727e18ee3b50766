#pragma once
// The normal tab of the image information dialog: labels with their
// captions and read-only fields with the picture's file facts.

#include "platform/soui/event_args.h"
#include "platform/soui/s_window.h"
#include "platform/win/win_types.h"

namespace LM {
class ImageFileInfo;
}  // namespace LM

namespace SOUI {

class CImagePropNormalHandler {
 public:
  CImagePropNormalHandler() = default;
  virtual ~CImagePropNormalHandler() = default;
  CImagePropNormalHandler(const CImagePropNormalHandler&) = delete;
  CImagePropNormalHandler& operator=(const CImagePropNormalHandler&) = delete;

  // Finds the tab's controls under root (a missing one stays null) and
  // gives the labels their captions, once: a language change later leaves
  // them as they are.
  void Bind(SWindow* root);
  // Replaces the field texts; may be called again.
  void Fill(const LM::ImageFileInfo& info);
  // Handles no event.
  virtual BOOL _HandleEvent(EventArgs* event);

 private:
  SWindow* root_ = nullptr;
  SWindow* nameLabel_ = nullptr;
  SWindow* nameEdit_ = nullptr;
  SWindow* typeLabel_ = nullptr;
  SWindow* typeEdit_ = nullptr;
  SWindow* sizeLabel_ = nullptr;
  SWindow* sizeEdit_ = nullptr;
  SWindow* dimensionLabel_ = nullptr;
  SWindow* dimensionEdit_ = nullptr;
  SWindow* createTimeLabel_ = nullptr;
  SWindow* createTimeEdit_ = nullptr;
  SWindow* modifyTimeLabel_ = nullptr;
  SWindow* modifyTimeEdit_ = nullptr;
  SWindow* pathLabel_ = nullptr;
  SWindow* pathEdit_ = nullptr;
};

}  // namespace SOUI
