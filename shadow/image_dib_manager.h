#pragma once
// A 32-bit drawing surface: a picture in the byte order of a 32-bit DIB
// (QImage::Format_ARGB32_Premultiplied) with a memory device context painting
// on it, and an optional backup copy of its pixels.
//
// Rows run top-down, as QImage keeps them, so the header carries a negative
// height (a top-down DIB). The device context's address stays the same for the
// surface's whole life, across Resize too, so a caller may keep its HDC.
// The picture behind GetHBitmap is painted on by that device context: read it
// or draw it elsewhere, but never paint on it or write through a copy of it.

#include <optional>
#include <vector>

#include "shadow/edge_export.h"
#include "shadow/gdi_adapter.h"

class LUMO_EDGE_API CImageDIBManager {
 public:
  CImageDIBManager();
  CImageDIBManager(HDC compatibleWith, int width, int height);
  ~CImageDIBManager();
  // Both objects would own the same surface; the system never copies one.
  CImageDIBManager(const CImageDIBManager&) = delete;
  CImageDIBManager& operator=(const CImageDIBManager&) = delete;

  // 0 when already created, for a size that is not positive or too large,
  // or when the pixels cannot be had; the pixels start fully transparent.
  int Create(HDC compatibleWith, int width, int height);
  void Clear();

  int IsValid() const;
  HDC GetSafeHdc();
  BYTE* GetBits() const { return bits_; }
  const BITMAPINFO* GetBitmapInfo() const { return &info_; }
  HBITMAP GetHBitmap() const { return dib_; }
  // Width × height × 4 while pixels exist, else 0.
  size_t GetSize() const;
  int GetWidth() const;
  int GetHeight() const;

  // Writes the value (0xAARRGGBB) into every pixel.
  void Flush(DWORD value);
  // A fresh, transparent picture of the new size; the old one goes to
  // *previous when given (the caller then holds it), else it is released.
  // 0 without a surface or when the new pixels cannot be had (nothing changes).
  int Resize(int width, int height, HBITMAP* previous);

  int Backup();
  int Restore();
  int ClearBackup();
  int IsBackup() const;

 private:
  HBITMAP dib_;
  // Emplaced anew on each picture, in the same storage, so HDC values stay put.
  std::optional<LM::CDeviceContext> dc_;
  BITMAPINFO info_{};
  BYTE* bits_ = nullptr;
  std::vector<BYTE> backup_;
  bool hasBackup_ = false;
};
