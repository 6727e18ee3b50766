#include "viewer/view/image_preview_view.h"

#include <memory>
#include <string>

#include "formats/file_types.h"
#include "common/file_time.h"
#include "common/path_text.h"
#include "render/image_file_info.h"
#include "render/image_view.h"
#include "viewer/view/image_info_wnd.h"

namespace LM {
namespace {

// The grouped open list's description of the first row whose patterns take
// the name; for a record the render library left without a format name.
std::wstring FormatNameOf(const std::wstring& fileName) {
  if (fileName.empty()) return {};
  const std::unique_ptr<FileTypeList> rows = FileTypes::FillGroupedOpenList();
  for (const FileTypeRecord& row : *rows) {
    if (FileTypes::MatchesAnyPattern(fileName, FileTypeList{row})) return row.description;
  }
  return {};
}

}  // namespace

std::wstring CImagePreviewView::FileSizeText(const ImageFileInfo& info) {
  // The render library reads the size anew each time and, with the file
  // gone, gives 0 and no name: a size the picture never had.
  const std::wstring path = GetCurrentPath();
  if (!info.text[kInfoFileName].empty()) {
    sizeTextOf_ = current_;
    sizeTextPath_ = path;
    sizeText_ = info.text[kInfoFileSize];
    return sizeText_;
  }
  if (sizeTextOf_ == current_ && sizeTextPath_ == path) return sizeText_;
  return {};
}

void CImagePreviewView::ShowImageInfo() {
  // A picture still decoding, or one that could not be shown, has its file
  // to tell of (its name, type, place and times); its sizes and tags come
  // only with the picture.
  ImageFileInfo fileOnly;
  const ImageFileInfo* info = nullptr;
  if (IsPictureLoading() || IsErrorShown()) {
    std::wstring path;
    if (!files_ || files_->GetPath(CurrentIndex(), &path) != 0) return;
    fileOnly.text[kInfoFileName] = GetFileName(path);
    info = &fileOnly;
  } else if (current_ && IsLoaded()) {
    info = current_->GetImageInfo();
  }
  if (!info) return;

  // The dialog's own record: the view's picture (and with it the render
  // library's record and tag map) can go while the dialog is open, when an
  // open request or a folder change arrives during its modal loop.
  ImageFileInfo record;
  if (info != &fileOnly) record.text[kInfoFileSize] = FileSizeText(*info);
  record.text[kInfoWidth] = info->text[kInfoWidth];
  record.text[kInfoHeight] = info->text[kInfoHeight];
  record.text[kInfoFileName] = info->text[kInfoFileName];
  record.text[kInfoFormatName] = info->text[kInfoFormatName];
  if (record.text[kInfoFormatName].empty())
    record.text[kInfoFormatName] = FormatNameOf(record.text[kInfoFileName]);
  record.text[kInfoFormatName] = FileTypes::DescriptionForUser(record.text[kInfoFormatName]);
  if (info->metadata) record.metadataCopy = *info->metadata;
  if (files_) {
    std::wstring path;
    if (files_->GetPath(CurrentIndex(), &path) == 0) record.text[kInfoFullPath] = path;
    FILETIME time{};
    if (files_->GetCreationTime(CurrentIndex(), &time) == 0)
      record.text[kInfoCreated] = FormatFileTime(time);
    if (files_->GetLastWriteTime(CurrentIndex(), &time) == 0)
      record.text[kInfoModified] = FormatFileTime(time);
  }

  // Nothing of the view is touched once the loop has run: the view may have
  // moved on to another picture by then.
  CImageInfoWnd dialog(&record);
  dialog.DoModal(hwnd_);
}

}  // namespace LM
