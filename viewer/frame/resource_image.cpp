/*
 * Loads pictures and cursors from the resource module and decodes their bytes into Qt images. Each
 * resource record that loaded is released once it has been decoded.
 */
#include "viewer/frame/resource_image.h"

#include <cwctype>

#include <QByteArray>
#include <QPixmap>

#include "common/string_conversion.h"
#include "platform/resource/resource_module.h"
#include "platform/soui/picture_from_bytes.h"

namespace LM {
namespace {

bool IsPictureType(const std::wstring& type) {
  if (type.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    // The match ignores case, so "pic" and "Pic" pass; any other length already failed the size
    // check.
    if (static_cast<wchar_t>(std::towupper(type[i])) != L"PIC"[i]) return false;
  }
  return true;
}

}  // namespace

QImage LoadResourceImage(const std::wstring& name, const std::wstring& type) {
  if (name.empty() || !IsPictureType(type)) return {};
  ResourceRecord record{};
  if (!ResLoadPicture(UnicodeToUTF8(name).c_str(), &record)) return {};
  QImage image;
  if (record.data && record.size > 0) {
    image = SOUI::PictureFromBytes(record.data, record.size);
  }
  // Released once the load has succeeded, whether or not its bytes decoded.
  ResRelease(&record);
  return image;
}

QImage LoadResourceBitmap(const std::wstring& name, const std::wstring& type) {
  QImage image = LoadResourceImage(name, type);
  if (image.isNull()) return image;
  // A null image is returned as it is, since converting it would give nothing to draw.
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<QCursor> LoadResourceCursor(int id) {
  ResourceRecord record{};
  int hotspotX = 0;
  int hotspotY = 0;
  if (!ResLoadCursor(id, &record, &hotspotX, &hotspotY)) return std::nullopt;
  QImage picture;
  if (record.data && record.size > 0) picture = SOUI::PictureFromBytes(record.data, record.size);
  ResRelease(&record);
  if (picture.isNull()) return std::nullopt;
  // The hot spot comes from the cursor resource, not from the decoded picture.
  return QCursor(QPixmap::fromImage(picture), hotspotX, hotspotY);
}

}  // namespace LM
