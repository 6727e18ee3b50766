#pragma once
// The render library's handle types, shared by every image object and the
// facade.
//
// HDC     a paint surface: pointer to an LM::CDeviceContext the caller owns
//         for the length of one drawing (a QPainter on a widget or a QImage).
// HBITMAP a picture in QImage::Format_ARGB32_Premultiplied (the byte order of
//         a 32-bit DIB), shared-owned: "owned by the caller" means the caller
//         keeps the last reference; there is no DeleteObject. Null is failure.
// COLORREF keeps red in the low byte (platform/win/win_types.h).

#include <QImage>

#include <map>
#include <memory>
#include <string>

#include "platform/win/win_types.h"
#include "render/device_context.h"

using HDC = LM::CDeviceContext*;
using HBITMAP = std::shared_ptr<QImage>;

namespace LM {

// EXIF tags of a picture by name, as the information dialog lists them.
using MetadataMap = std::map<std::wstring, std::wstring>;

}  // namespace LM
