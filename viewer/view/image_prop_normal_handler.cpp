/*
 * Fills the normal tab of the image information dialog. Bind looks up label and field controls by
 * fixed names under a root and captions the labels from language text. Fill writes the record's
 * text entries into the fields. Each helper skips a null window, so a layout missing any control
 * still works, and that control simply shows nothing.
 */
#include "viewer/view/image_prop_normal_handler.h"

#include <string>

#include "common/lang_manager.h"
#include "render/views/image_file_info.h"

namespace SOUI {
namespace {

// A null root gives null, so Bind with no root leaves every control null, and later captioning and
// Fill do nothing.
SWindow* Find(SWindow* root, const wchar_t* name) {
  return root ? root->FindChildByName(name) : nullptr;
}

void SetCaption(SWindow* label, const wchar_t* key) {
  if (!label) return;
  // The caption is the language text plus a colon, and the same string becomes the tip: a text
  // "Name" gives "Name:" for both.
  const std::wstring caption = LM::GetLangText(key) + L":";
  label->SetWindowText(caption);
  label->SetAttribute(L"tip", caption, FALSE);
}

void SetValue(SWindow* field, const std::wstring& text) {
  if (field) field->SetWindowText(text);
}

}  // namespace

void CImagePropNormalHandler::Bind(SWindow* root) {
  root_ = root;
  nameLabel_ = Find(root, L"lab_image_name");
  nameEdit_ = Find(root, L"edit_image_name");
  typeLabel_ = Find(root, L"lab_image_type");
  typeEdit_ = Find(root, L"edit_image_type");
  sizeLabel_ = Find(root, L"lab_image_size");
  sizeEdit_ = Find(root, L"edit_image_size");
  dimensionLabel_ = Find(root, L"lab_image_dimension");
  dimensionEdit_ = Find(root, L"edit_image_dimension");
  createTimeLabel_ = Find(root, L"lab_image_create_time");
  createTimeEdit_ = Find(root, L"edit_image_create_time");
  modifyTimeLabel_ = Find(root, L"lab_image_modify_time");
  modifyTimeEdit_ = Find(root, L"edit_image_modify_time");
  pathLabel_ = Find(root, L"lab_image_path");
  pathEdit_ = Find(root, L"edit_image_path");

  SetCaption(nameLabel_, L"IDS_MAINAPP_PROPERTYNORMAL_IMGNAME");
  SetCaption(typeLabel_, L"IDS_MAINAPP_PROPERTYNORMAL_IMGTYPE");
  SetCaption(sizeLabel_, L"IDS_MAINAPP_PROPERTYNORMAL_IMGSIZE");
  SetCaption(dimensionLabel_, L"IDS_MAINAPP_PROPERTYNORMAL_IMGDIMENSION");
  SetCaption(createTimeLabel_, L"IDS_MAINAPP_PROPERTYNORMAL_IMGCREATETIME");
  SetCaption(modifyTimeLabel_, L"IDS_MAINAPP_PROPERTYNORMAL_IMGMODIFYTIME");
  SetCaption(pathLabel_, L"IDS_MAINAPP_PROPERTYNORMAL_IMGPATH");
}

void CImagePropNormalHandler::Fill(const LM::ImageFileInfo& info) {
  const auto& text = info.text;
  // Each field takes one entry of info.text by a fixed index and shows it as given, with no
  // formatting here.
  SetValue(nameEdit_, text[LM::kInfoFileName]);
  // Unknown while the picture still decodes: nothing, rather than a bare "*".
  const bool sized = !text[LM::kInfoWidth].empty() && !text[LM::kInfoHeight].empty();
  // Example: width "640" and height "480" give "640 * 480".
  SetValue(dimensionEdit_, sized ? text[LM::kInfoWidth] + L" * " + text[LM::kInfoHeight] : L"");
  SetValue(typeEdit_, text[LM::kInfoFormatName]);
  SetValue(sizeEdit_, text[LM::kInfoFileSize]);
  SetValue(createTimeEdit_, text[LM::kInfoCreated]);
  SetValue(modifyTimeEdit_, text[LM::kInfoModified]);
  SetValue(pathEdit_, text[LM::kInfoFullPath]);
}

BOOL CImagePropNormalHandler::_HandleEvent(EventArgs*) { return FALSE; }

}  // namespace SOUI
