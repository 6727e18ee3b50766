/*
 * Shows a picture's metadata in a property grid. Bind finds the grid under a root and records
 * which known tag names have items in it. Fill merges a record's metadata into the handler's own
 * map and writes the matching values into those items. Values only appear once Bind has found a
 * grid.
 */
#include "viewer/view/image_prop_exif_handler.h"

#include "common/lang_manager.h"
#include "render/views/image_file_info.h"

namespace SOUI {

// The order here only sets the order of the checks in Bind; Fill walks items_, which is a map
// sorted by name.
const wchar_t* const CImagePropExifHandler::kTagNames[kTagCount] = {
    L"Artist",          L"DateTime",
    L"ImageDescription", L"Make",
    L"Model",           L"ApertureValue",
    L"ExposureTime",    L"ExposureBiasValue",
    L"ISOSpeedRatings", L"FocalLength",
    L"MeteringMode",    L"Flash",
    L"WhiteBalance",    L"BrightnessValue",
    L"Sharpness",       L"Orientation",
    L"XResolution",     L"YResolution",
    L"ResolutionUnit",  L"YCbCrPositioning",
    L"ExposureProgram", L"ExifVersion",
    L"DateTimeOriginal", L"DateTimeDigitized",
    L"ComponentsConfiguration", L"CompressedBitsPerPixel",
    L"MaxApertureValue", L"LightSource",
    L"FlashPixVersion", L"ColorSpace",
    L"PixelXDimension", L"PixelYDimension",
    L"FileSrc",
};

void CImagePropExifHandler::Bind(SWindow* root) {
  // Every field is reset before the lookups, so binding again to a null root, or to a layout
  // without the grid, keeps no pointer or item from an earlier bind.
  root_ = root;
  grid_ = nullptr;
  baseInfoGroup_ = -1;
  items_.clear();
  if (!root) return;
  grid_ = dynamic_cast<SPropertyGrid*>(root->FindChildByName(L"img_property"));
  if (!grid_) return;
  // A negative index means the group was not found, and the caption is then skipped.
  baseInfoGroup_ = grid_->FindGroup(L"property_baseinfo");
  if (baseInfoGroup_ >= 0)
    grid_->SetGroupName(baseInfoGroup_, LM::GetLangText(L"IDS_MAINAPP_PROPERTYNORMAL_BASEINFO"));
  // The grid shows an item's name as its title, and the tag names are
  // shown untranslated, so the name the layout gave stays.
  for (const wchar_t* tag : kTagNames) {
    if (grid_->HasItem(tag)) items_[tag] = tag;
  }
}

void CImagePropExifHandler::Fill(const LM::ImageFileInfo& info) {
  // Merges into tags_ without clearing it, so a key missing from this record keeps an earlier
  // record's value. This runs before the grid check, so Tags() is filled even when no grid was
  // bound.
  for (const auto& [key, text] : info.metadataCopy) tags_[key] = text;
  if (!grid_) return;
  for (const auto& [tag, item] : items_) {
    auto found = tags_.find(tag);
    if (found != tags_.end()) grid_->SetItemValue(item, found->second);
  }
}

BOOL CImagePropExifHandler::_HandleEvent(EventArgs*) { return FALSE; }

}  // namespace SOUI
