/*
 * Holds one decoded picture as a QImage, plus two memory surfaces of the same size, and draws that
 * picture onto a destination's painter. A picture can be loaded from a path, a resource or a
 * memory block; each goes through DecodePicture into picture_. TakeDecoded then sizes both
 * surfaces with PrepareMemDC, copies the straight pixels into each and, when the picture has
 * alpha, premultiplies both through EnableAlphaChannel. InitDrawImage must run first, because
 * loading fails without the surfaces. Drawing paints picture_ itself, while surface B is what
 * GetDC exposes.
 */
#include "shadow/draw_image.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <QPainter>

#include "common/native_path.h"
#include "shadow/decoded_picture.h"
#include "shadow/edge_resources.h"
#include "shadow/file_bytes.h"
#include "shadow/image_dib_manager.h"
#include "shadow/picture_decoder.h"
#include "shadow/surface_pixels.h"

namespace {

void ClearSurface(CImageDIBManager* surface) {
  if (surface) surface->Clear();
}

// Straight pixels of the picture into the surface, row by row.
void CopyInto(CImageDIBManager* surface, const QImage& picture, bool opaque) {
  // Copies only the overlap of surface and picture: a 100x50 surface and an 80x60 picture copy
  // 80x50. Surface rows are taken to be exactly GetWidth() pixels apart. When opaque is set, each
  // pixel's alpha byte is forced to full.
  if (!surface || !surface->GetBits()) return;
  const int w = std::min(surface->GetWidth(), picture.width());
  const int h = std::min(surface->GetHeight(), picture.height());
  auto* bits = reinterpret_cast<std::uint32_t*>(surface->GetBits());
  const size_t stride = static_cast<size_t>(surface->GetWidth());
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
    std::uint32_t* target = bits + y * stride;
    for (int x = 0; x < w; ++x) target[x] = opaque ? (row[x] | 0xFF000000u) : row[x];
  }
}

// Passes all GetSize()/4 32-bit pixels of the surface to PremultiplyPixels in place.
void Premultiply(CImageDIBManager* surface) {
  LM::edge::PremultiplyPixels(reinterpret_cast<std::uint32_t*>(surface->GetBits()),
                              surface->GetSize() / 4);
}

}  // namespace

CDrawImage::CDrawImage() = default;

// Both pointers are null if InitDrawImage never ran, and deleting null does nothing.
CDrawImage::~CDrawImage() {
  ClearSurface(surfaceA_);
  ClearSurface(surfaceB_);
  delete surfaceA_;
  delete surfaceB_;
}

// Replaces both surfaces with fresh empty ones, dropping any earlier ones; always returns 1.
int CDrawImage::InitDrawImage() {
  delete surfaceA_;
  delete surfaceB_;
  surfaceA_ = new CImageDIBManager();
  surfaceB_ = new CImageDIBManager();
  return 1;
}

// Copies the found resource bytes into a local block and decodes them through the memory overload.
int CDrawImage::LoadResImage(const wchar_t* name, HINSTANCE module, const wchar_t* type) {
  const BYTE* data = nullptr;
  size_t size = 0;
  if (!LM::edge::FindEdgeResource(module, type, name, &data, &size)) return 0;
  std::vector<BYTE> block(data, data + size);
  LoadImageW(block.data(), static_cast<DWORD>(block.size()));
  return 1;
}

// Clears both surfaces and the alpha flag before anything else, so a failed load leaves no earlier
// picture on the surfaces. The file is read through ReadRegularFile with the limit
// kMaxPictureFileBytes.
int CDrawImage::LoadImageW(const wchar_t* path) {
  ClearSurface(surfaceA_);
  ClearSurface(surfaceB_);
  alphaValid_ = 0;
  height_ = 0;
  if (!path) return 0;
  std::vector<BYTE> bytes;
  if (!LM::edge::ReadRegularFile(LM::ToNativePath(path), LM::edge::kMaxPictureFileBytes,
                                 &bytes)) {
    return 0;
  }
  return LoadImageW(bytes.data(), static_cast<DWORD>(bytes.size()));
}

// On a decode failure, picture_ is emptied, so both Draw overloads and CheckAlpha then treat the
// object as holding nothing.
int CDrawImage::LoadImageW(HGLOBAL memory, DWORD length) {
  LM::edge::DecodedPicture decoded;
  if (!LM::edge::DecodePicture(static_cast<const BYTE*>(memory), length, &decoded)) {
    picture_ = QImage();
    return 0;
  }
  picture_ = std::move(decoded.pixels);
  // The original kept the flag from an earlier picture here, so a second
  // picture with alpha stayed unpremultiplied; each picture starts afresh.
  alphaValid_ = 0;
  return TakeDecoded(decoded.hasAlpha);
}

// If the surfaces cannot be created, picture_ is filled with zeros rather than emptied: it keeps
// its size but draws fully transparent.
int CDrawImage::TakeDecoded(bool hasAlpha) {
  if (!PrepareMemDC(picture_.width(), picture_.height())) {
    picture_.fill(0);
    return 0;
  }
  // Both surfaces receive identical pixels, with alpha forced opaque when the picture has no
  // transparency.
  CopyInto(surfaceA_, picture_, !hasAlpha);
  CopyInto(surfaceB_, picture_, !hasAlpha);
  // The caller has already reset alphaValid_, so both surfaces are premultiplied once for each
  // picture.
  if (hasAlpha) EnableAlphaChannel(1);
  return 1;
}

// Rejects zero or negative sizes and missing surfaces. Otherwise it records the size, recreates
// both surfaces and returns only the second creation's result.
int CDrawImage::PrepareMemDC(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  if (!surfaceA_ || !surfaceB_) return 0;
  width_ = width;
  height_ = height;
  surfaceA_->Clear();
  surfaceA_->Create(nullptr, width, height);
  surfaceB_->Clear();
  return surfaceB_->Create(nullptr, width, height);
}

void CDrawImage::ClearImage() {
  ClearSurface(surfaceA_);
  ClearSurface(surfaceB_);
  alphaValid_ = 0;
  height_ = 0;
}

// Returns 0 and changes nothing when alpha is already marked valid, so surfaces are not
// premultiplied twice. The flag is set before surface B is checked.
int CDrawImage::EnableAlphaChannel(int premultiply) {
  if (alphaValid_ || !surfaceA_ || !surfaceA_->GetSafeHdc()) return 0;
  alphaValid_ = 1;
  if (premultiply) Premultiply(surfaceA_);
  if (!surfaceB_ || !surfaceB_->GetSafeHdc()) return 0;
  if (premultiply) Premultiply(surfaceB_);
  return 1;
}

// Returns null before InitDrawImage has run.
HDC CDrawImage::GetDC() { return surfaceB_ ? surfaceB_->GetSafeHdc() : nullptr; }

// Only the low byte of alpha is used as a constant opacity: 128 gives 128/255, about 0.50, and 0
// draws nothing visible. Painter state is saved and restored so that the opacity and composition
// mode do not carry over to later drawing.
void CDrawImage::Draw(HDC& destination, int x, int y, int alpha) {
  if (width_ == 0 || height_ == 0) return;
  if (!surfaceA_ || !surfaceA_->IsValid()) return;
  if (!destination || !destination->IsValid() || picture_.isNull()) return;
  // The original composed the picture over a copy of the destination in a
  // surface and blended that back; drawing the picture itself with the
  // constant alpha gives the same result without reading the destination,
  // which may be a window.
  QPainter& painter = destination->Painter();
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setOpacity((alpha & 0xFF) / 255.0);
  painter.drawImage(QPoint(x, y), picture_);
  painter.restore();
}

// Draws at full opacity and skips the size and surface checks made by the alpha overload.
void CDrawImage::Draw(HDC destination, int x, int y) {
  if (!destination || !destination->IsValid() || picture_.isNull()) return;
  QPainter& painter = destination->Painter();
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.drawImage(QPoint(x, y), picture_);
  painter.restore();
}

void CDrawImage::OnRenderDC(HDC dc, HDC& source, int width, int height) {
  LM::edge::RenderCopy(dc, source, width, height);
}

// Replaces every pixel's colour while keeping its alpha, which turns the picture into a
// single-colour silhouette. Components are clamped, so (300, -5, 128) becomes 0xFF0080 before each
// pixel's alpha is added back. Only picture_ changes; the surfaces do not.
int CDrawImage::ModifyColor(int red, int green, int blue) {
  if (picture_.isNull()) return 1;
  const std::uint32_t colour = (static_cast<std::uint32_t>(std::clamp(red, 0, 255)) << 16) |
                               (static_cast<std::uint32_t>(std::clamp(green, 0, 255)) << 8) |
                               static_cast<std::uint32_t>(std::clamp(blue, 0, 255));
  for (int y = 0; y < picture_.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(picture_.scanLine(y));
    for (int x = 0; x < picture_.width(); ++x) row[x] = (row[x] & 0xFF000000u) | colour;
  }
  return 1;
}

// Returns 1 when the pixel at point is not fully transparent. Returns 0 when it is, when the point
// lies outside the picture, or when there is no picture. Coordinates are picture pixels.
int CDrawImage::CheckAlpha(POINT point) const {
  if (picture_.isNull() || !picture_.valid(point.x, point.y)) return 0;
  return qAlpha(picture_.pixel(point.x, point.y)) != 0 ? 1 : 0;
}
