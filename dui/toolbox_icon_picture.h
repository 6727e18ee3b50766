#pragma once
// The footer's icons come from a server over plain http and from a cache
// file in the user's folder, so their bytes are outside input: they are
// decoded only as PNG or JPEG, the format told to the reader from the
// signature (no other installed image plug-in ever sees them), and a picture
// whose declared size passes the pixel budget is refused before any pixel is
// decoded. The fetched icon and the cached one take the same path.

#include <cstdint>
#include <string>

#include <QByteArray>
#include <QImage>

namespace LM {

// An icon is four state pictures side by side for a 130 × 40 button; this
// leaves room for sharp screens and none for a decompression bomb.
constexpr std::int64_t kMaxIconPixels = 2048 * 2048;
constexpr int kMaxIconSide = 8192;

enum class IconDecodeResult { kOk, kNotPngOrJpeg, kTooLarge, kDamaged };

IconDecodeResult DecodeToolboxIcon(const QByteArray& bytes, QImage* picture);

// The cached icon file, read whole when it is not larger than a fetch may
// be, and decoded as above; null when missing, too large or not a picture.
QImage LoadCachedToolboxIcon(const std::wstring& path);

}  // namespace LM
