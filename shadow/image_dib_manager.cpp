/*
 * Owns a premultiplied ARGB32 QImage, a device context painting on it, and an optional byte copy
 * of its pixels. Create and Resize both build a fresh transparent picture with MakePicture, write
 * the matching top-down header, then emplace the context on the picture. Clear releases these in
 * reverse order. GetWidth and GetHeight read the header, and bits_ points into the current
 * picture, so all three are rewritten whenever the picture changes.
 */
#include "shadow/image_dib_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "shadow/surface_pixels.h"

namespace {

// Gives null for a size IsAcceptableSurfaceSize rejects or when QImage cannot allocate. fill(0)
// makes every pixel transparent black.
HBITMAP MakePicture(int width, int height) {
  if (!LM::edge::IsAcceptableSurfaceSize(width, height)) return nullptr;
  auto picture = std::make_shared<QImage>(width, height, QImage::Format_ARGB32_Premultiplied);
  if (picture->isNull()) return nullptr;
  picture->fill(0);
  return picture;
}

void FillHeader(BITMAPINFO& info, int width, int height) {
  info = BITMAPINFO{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height marks the rows as top-down. A 100×50 surface stores -50, and GetHeight
  // returns 50 through abs.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
}

}  // namespace

CImageDIBManager::CImageDIBManager() = default;

CImageDIBManager::CImageDIBManager(HDC compatibleWith, int width, int height) {
  Create(compatibleWith, width, height);
}

CImageDIBManager::~CImageDIBManager() { Clear(); }

int CImageDIBManager::Create(HDC /*compatibleWith*/, int width, int height) {
  // A second Create on a live surface returns 0 and leaves it untouched; call Clear first.
  if (dc_) return 0;
  HBITMAP picture = MakePicture(width, height);
  if (!picture) {
    Clear();
    return 0;
  }
  dib_ = std::move(picture);
  FillHeader(info_, width, height);
  dc_.emplace(*dib_);
  bits_ = dib_->bits();
  if (!dc_->IsValid()) {
    Clear();
    return 0;
  }
  return 1;
}

void CImageDIBManager::Clear() {
  info_ = BITMAPINFO{};
  // Without a context, no picture, pixels or backup are held, so only the header needs resetting.
  if (!dc_) return;
  // The painter must end before its picture goes.
  dc_.reset();
  dib_.reset();
  bits_ = nullptr;
  backup_.clear();
  backup_.shrink_to_fit();
  hasBackup_ = false;
}

int CImageDIBManager::IsValid() const { return dc_ ? 1 : 0; }

HDC CImageDIBManager::GetSafeHdc() { return dc_ ? &*dc_ : nullptr; }

size_t CImageDIBManager::GetSize() const {
  if (!bits_) return 0;
  // A 100×50 surface gives 100 × 50 × 4 = 20000 bytes; the size_t casts keep the product from
  // overflowing int.
  return static_cast<size_t>(GetWidth()) * static_cast<size_t>(GetHeight()) * 4;
}

int CImageDIBManager::GetWidth() const { return dc_ ? info_.bmiHeader.biWidth : 0; }

int CImageDIBManager::GetHeight() const { return dc_ ? std::abs(info_.bmiHeader.biHeight) : 0; }

void CImageDIBManager::Flush(DWORD value) {
  if (!bits_) return;
  auto* pixel = reinterpret_cast<std::uint32_t*>(bits_);
  const size_t count = GetSize() / 4;
  for (size_t i = 0; i < count; ++i) pixel[i] = value;
}

int CImageDIBManager::Resize(int width, int height, HBITMAP* previous) {
  if (!dc_) return 0;
  HBITMAP picture = MakePicture(width, height);
  if (!picture) return 0;
  // The context goes before dib_ is replaced, so its painter never outlives the picture it paints
  // on. Emplacing into the same optional keeps the HDC address unchanged.
  dc_.reset();
  HBITMAP old = std::move(dib_);
  dib_ = std::move(picture);
  FillHeader(info_, width, height);
  dc_.emplace(*dib_);
  bits_ = dib_->bits();
  // The backup is dropped because it was sized for the old picture.
  if (previous) *previous = std::move(old);
  backup_.clear();
  backup_.shrink_to_fit();
  hasBackup_ = false;
  return 1;
}

// The buffer is sized only by the first Backup after a Create, Resize or ClearBackup; later calls
// overwrite it. The min bounds the copy to the smaller of the two sizes.
int CImageDIBManager::Backup() {
  if (!dc_) return 0;
  const size_t size = GetSize();
  if (!hasBackup_) {
    backup_.assign(size, 0);
    hasBackup_ = true;
  }
  std::memcpy(backup_.data(), bits_, std::min(size, backup_.size()));
  return 1;
}

// Returns 0 until a Backup has been taken.
int CImageDIBManager::Restore() {
  if (!dc_ || !hasBackup_) return 0;
  std::memcpy(bits_, backup_.data(), std::min(GetSize(), backup_.size()));
  return 1;
}

int CImageDIBManager::ClearBackup() {
  if (!dc_ || !hasBackup_) return 0;
  backup_.clear();
  backup_.shrink_to_fit();
  hasBackup_ = false;
  return 1;
}

int CImageDIBManager::IsBackup() const { return dc_ && hasBackup_ ? 1 : 0; }
