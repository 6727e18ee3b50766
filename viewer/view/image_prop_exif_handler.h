#pragma once
// The EXIF tab of the image information dialog: a property grid with one
// item per known tag, each showing the picture's text for that tag.

#include <map>
#include <string>

#include "platform/soui/event_args.h"
#include "platform/soui/s_property_grid.h"
#include "platform/soui/s_window.h"
#include "platform/win/win_types.h"
#include "render/views/metadata_map.h"

namespace LM {
class ImageFileInfo;
}  // namespace LM

namespace SOUI {

class CImagePropExifHandler {
 public:
  // The tags the tab can show, by the names the decoder gives them.
  static constexpr int kTagCount = 33;
  static const wchar_t* const kTagNames[kTagCount];

  CImagePropExifHandler() = default;
  virtual ~CImagePropExifHandler() = default;
  CImagePropExifHandler(const CImagePropExifHandler&) = delete;
  CImagePropExifHandler& operator=(const CImagePropExifHandler&) = delete;

  // Finds the grid "img_property" under root (without it the tab stays
  // empty), captions its group and remembers the items of the known tags.
  void Bind(SWindow* root);
  // Takes the record's tags into the handler's own map and shows those the
  // grid has items for; the others keep the layout's value.
  void Fill(const LM::ImageFileInfo& info);
  // Handles no event.
  virtual BOOL _HandleEvent(EventArgs* event);

  const LM::MetadataMap& Tags() const { return tags_; }

 private:
  SWindow* root_ = nullptr;
  SPropertyGrid* grid_ = nullptr;
  int baseInfoGroup_ = -1;
  // Tag name -> the grid item of that name (items are named after tags).
  std::map<std::wstring, std::wstring> items_;
  LM::MetadataMap tags_;
};

}  // namespace SOUI
