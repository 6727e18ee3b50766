#pragma once
// The paint-surface handle types every drawing layer speaks in (the render
// library, the window shadow library and the image view).
//
// HDC     a paint surface: pointer to an LM::CDeviceContext the caller owns
//         for the length of one drawing (a QPainter on a widget or a QImage).
// HBITMAP a picture in QImage::Format_ARGB32_Premultiplied (the byte order of
//         a 32-bit DIB), shared-owned: "owned by the caller" means the caller
//         keeps the last reference; there is no DeleteObject. Null is failure.
// COLORREF keeps red in the low byte (platform/win/win_types.h).

#include <QImage>

#include <memory>

#include "platform/win/ui/device_context.h"
#include "platform/win/win_types.h"

using HDC = LM::CDeviceContext*;
using HBITMAP = std::shared_ptr<QImage>;
