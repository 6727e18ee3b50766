/*
 * Builds, once per process, the table of accepted picture extensions, and answers from it two
 * questions: whether a path's extension is accepted, and which open-dialog filter string to show.
 * The constructor runs Fill, which appends each row of a fixed array through AddRow in order.
 * IsSupported only reads rows_, while BuildOpenFilter rewrites filter_ from all rows, duplicates
 * included, and returns a pointer into it.
 */
#include "formats/image_formats.h"

#include <algorithm>

#include "common/path_text.h"
#include "common/string_utils.h"

namespace LM {
namespace {

// The extension buffer of the original held 259 characters and its
// terminator; anything longer cannot be a picture extension.
constexpr std::size_t kMaxExtensionLength = 259;

}  // namespace

// A function-local static is constructed on the first call, and the language serialises that
// initialisation, so the table is filled before any caller can see it.
ImageFormats& ImageFormats::GetInstance() {
  static ImageFormats instance;
  return instance;
}

ImageFormats::ImageFormats() { Fill(); }

// Appends without checking for duplicates, so the order of Fill's array is exactly the order of
// rows().
void ImageFormats::AddRow(FormatFamily family, const wchar_t* extension) {
  rows_.push_back({family, extension});
}

void ImageFormats::Fill() {
  // The duplicates are part of the list as it always stood: the open filter
  // names those extensions more than once.
  static constexpr struct {
    FormatFamily family;
    const wchar_t* extension;
  } kRows[] = {
      {kFormatFamilyBitmap, L"bmp"},
      {kFormatFamilyBitmap, L"wbmp"},
      {kFormatFamilyJpeg, L"jpg"},
      {kFormatFamilyJpeg, L"jpeg"},
      {kFormatFamilyJpeg, L"jpe"},
      {kFormatFamilyJpeg, L"jp2"},
      {kFormatFamilyJpeg, L"j2k"},
      {kFormatFamilyPng, L"png"},
      {kFormatFamilyPsd, L"psd"},
      {kFormatFamilyGif, L"gif"},
      {kFormatFamilyOther, L"dds"},
      {kFormatFamilyOther, L"tga"},
      {kFormatFamilyOther, L"pcx"},
      {kFormatFamilyOther, L"xpm"},
      {kFormatFamilyOther, L"xbm"},
      {kFormatFamilyOther, L"tif"},
      {kFormatFamilyOther, L"tiff"},
      {kFormatFamilyOther, L"cut"},
      {kFormatFamilyIcon, L"ico"},
      {kFormatFamilyIcon, L"cur"},
      {kFormatFamilyOther, L"hdr"},
      {kFormatFamilyOther, L"jng"},
      {kFormatFamilyOther, L"koa"},
      {kFormatFamilyOther, L"mng"},
      {kFormatFamilyOther, L"pcd"},
      {kFormatFamilyOther, L"cut"},
      {kFormatFamilyOther, L"dds"},
      {kFormatFamilyOther, L"hdr"},
      {kFormatFamilyOther, L"sgi"},
      {kFormatFamilyOther, L"exr"},
      {kFormatFamilyOther, L"j2k"},
      {kFormatFamilyOther, L"jp2"},
      {kFormatFamilyOther, L"pfm"},
      {kFormatFamilyOther, L"pct"},
      {kFormatFamilyOther, L"raw"},
      {kFormatFamilyOther, L"wdp"},
      {kFormatFamilyOther, L"jpc"},
      {kFormatFamilyOther, L"arw"},
      {kFormatFamilyOther, L"pnm"},
      {kFormatFamilyOther, L"ras"},
      {kFormatFamilyOther, L"psd"},
      {kFormatFamilyOther, L"webp"},
      {kFormatFamilyOther, L"koa"},
      {kFormatFamilyOther, L"iff"},
      {kFormatFamilyOther, L"ska"},
      {kFormatFamilyOther, L"mng"},
      {kFormatFamilyOther, L"pcd"},
      {kFormatFamilyOther, L"pcx"},
      {kFormatFamilyOther, L"ras"},
      {kFormatFamilyOther, L"tga"},
      {kFormatFamilyOther, L"tif"},
      {kFormatFamilyOther, L"wap"},
      {kFormatFamilyOther, L"psd"},
  };
  // Rows keep the array's order, which is also the order the open filter lists them in.
  for (const auto& row : kRows) AddRow(row.family, row.extension);
}

bool ImageFormats::IsSupported(const wchar_t* path) const {
  if (!path) return false;
  std::wstring extension = GetFileExtension(path);
  // The extension comes with its leading dot, so fewer than two characters means there is none, or
  // only a lone dot.
  if (extension.size() < 2 || extension.size() > kMaxExtensionLength) return false;
  // Lowering makes "PNG" or "Png" compare equal to the lower-case rows.
  MakeLower(extension);
  // Drops the dot: ".png" becomes "png", the form the rows store.
  const std::wstring bare = extension.substr(1);
  return std::any_of(rows_.begin(), rows_.end(),
                     [&](const ImageFormatRow& row) { return row.extension == bare; });
}

const wchar_t* ImageFormats::BuildOpenFilter() {
  std::wstring names;
  std::wstring patterns;
  // Joins every row in order: with rows bmp and wbmp, names becomes "bmp,wbmp" and patterns
  // becomes "*.bmp;*.wbmp".
  for (const ImageFormatRow& row : rows_) {
    if (!names.empty()) {
      names += L',';
      patterns += L';';
    }
    names += row.extension;
    patterns += L"*." + row.extension;
  }
  // Each '#' marks a place a NUL belongs, because a NUL inside these concatenated literals would
  // end them early. The final '#' becomes the list's first terminator, and the string's own
  // terminator is the second.
  filter_ = L"所有支持的图片文件(" + names + L")#" + patterns + L"#All(*.*)#*.*#";
  std::replace(filter_.begin(), filter_.end(), L'#', L'\0');
  // The pointer aims into filter_, so it stays valid only until the next rebuild.
  return filter_.c_str();
}

}  // namespace LM
