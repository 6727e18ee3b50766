#pragma once
// The picture extensions the viewer accepts as a start-up file, or as the file
// a second instance forwards. Independent of the file-type tables of
// file_types.h, which serve the dialogs, the folder listing and drops: the two
// lists do not hold the same extensions.

#include <cstdint>
#include <string>
#include <vector>

namespace LM {

enum FormatFamily : std::int32_t {
  kFormatFamilyOther = 0,
  kFormatFamilyBitmap = 1,
  kFormatFamilyJpeg = 2,
  kFormatFamilyPng = 3,
  kFormatFamilyPsd = 4,
  kFormatFamilyGif = 5,
  kFormatFamilyIcon = 6,
};

struct ImageFormatRow {
  FormatFamily family = kFormatFamilyOther;
  std::wstring extension;  // lower case, without the dot
};

class ImageFormats {
 public:
  // Built on first use (thread-safe); the rows never change afterwards, so
  // IsSupported may be called from any thread.
  static ImageFormats& GetInstance();

  ImageFormats(const ImageFormats&) = delete;
  ImageFormats& operator=(const ImageFormats&) = delete;

  // Whether the extension of the path's last component, ignoring case, is
  // one of the rows. Null, empty, no extension or a lone dot: false.
  bool IsSupported(const wchar_t* path) const;

  // Rebuilds the open-dialog filter: NUL-separated description and pattern
  // pairs ending in two NULs. Valid until the next call; UI thread only.
  const wchar_t* BuildOpenFilter();
  // The filter last built, its NULs included; empty before the first build.
  const std::wstring& filter() const { return filter_; }

  // In insertion order, duplicates kept.
  const std::vector<ImageFormatRow>& rows() const { return rows_; }

 private:
  ImageFormats();
  void Fill();
  void AddRow(FormatFamily family, const wchar_t* extension);

  std::vector<ImageFormatRow> rows_;
  std::wstring filter_;
};

}  // namespace LM
