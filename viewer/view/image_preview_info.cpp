#include "viewer/view/image_preview_view.h"

#include <FreeImage.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "formats/file_types.h"
#include "common/file_time.h"
#include "common/native_path.h"
#include "common/path_text.h"
#include "render/views/image_file_info.h"
#include "render/views/image_view.h"
#include "viewer/view/image_info_wnd.h"

namespace LM {
namespace {

// Netpbm's six FreeImage formats share the tables' one "PNM file" row.
int TableFormat(int format) {
  switch (format) {
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW: return FIF_PBM;
    default: return format;
  }
}

// What the picture is, as the grouped open list describes it: the row of
// the format its content is (a PNG named .jpg is a PNG file, a picture with
// no extension still has a type), else the first row whose patterns take
// the name.
std::wstring FormatNameOf(int format, const std::wstring& fileName) {
  const std::unique_ptr<FileTypeList> rows = FileTypes::FillGroupedOpenList();
  if (format != FIF_UNKNOWN) {
    for (const FileTypeRecord& row : *rows) {
      if (row.format == TableFormat(format)) return row.description;
    }
  }
  if (fileName.empty()) return {};
  for (const FileTypeRecord& row : *rows) {
    if (FileTypes::MatchesAnyPattern(fileName, FileTypeList{row})) return row.description;
  }
  return {};
}

}  // namespace

const CImagePreviewView::FileFactsText& CImagePreviewView::KeptFileFacts(
    const ImageFileInfo& info) {
  // The render library reads the file anew each time and, with the file
  // gone, gives a size of 0 and no name: what the picture's file never was.
  const std::wstring path = GetCurrentPath();
  if (!info.text[kInfoFileName].empty()) {
    factsOf_ = current_;
    factsPath_ = path;
    facts_ = FileFactsText{info.text[kInfoFileName], info.text[kInfoFileSize], {}, {}};
    FILETIME time{};
    if (files_ && files_->GetCreationTime(CurrentIndex(), &time) == 0)
      facts_.created = FormatFileTime(time);
    if (files_ && files_->GetLastWriteTime(CurrentIndex(), &time) == 0)
      facts_.modified = FormatFileTime(time);
    return facts_;
  }
  static const FileFactsText kNothingRead;
  return factsOf_ == current_ && factsPath_ == path ? facts_ : kNothingRead;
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
    // The file's size is known before its pixels are.
    std::error_code unread;
    const std::uintmax_t bytes = std::filesystem::file_size(ToNativePath(path), unread);
    if (!unread) fileOnly.text[kInfoFileSize] = FormatFileSizeText(bytes);
    info = &fileOnly;
  } else if (current_ && IsLoaded()) {
    info = current_->GetImageInfo();
  }
  if (!info) return;

  // The dialog's own record: the view's picture (and with it the render
  // library's record and tag map) can go while the dialog is open, when an
  // open request or a folder change arrives during its modal loop.
  const FileFactsText& facts = KeptFileFacts(*info);
  ImageFileInfo record;
  record.text[kInfoFileSize] = facts.size;
  record.text[kInfoWidth] = info->text[kInfoWidth];
  record.text[kInfoHeight] = info->text[kInfoHeight];
  record.text[kInfoFileName] = facts.name;
  record.text[kInfoFormatName] = info->text[kInfoFormatName];
  if (record.text[kInfoFormatName].empty())
    record.text[kInfoFormatName] = FormatNameOf(info->format, record.text[kInfoFileName]);
  record.text[kInfoFormatName] = FileTypes::DescriptionForUser(record.text[kInfoFormatName]);
  if (info->metadata) record.metadataCopy = *info->metadata;
  record.text[kInfoCreated] = facts.created;
  record.text[kInfoModified] = facts.modified;
  if (files_) {
    std::wstring path;
    if (files_->GetPath(CurrentIndex(), &path) == 0) record.text[kInfoFullPath] = path;
  }

  // Nothing of the view is touched once the loop has run: the view may have
  // moved on to another picture by then.
  CImageInfoWnd dialog(&record);
  dialog.DoModal(hwnd_);
}

}  // namespace LM
