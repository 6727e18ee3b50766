#pragma once
// Small previews and picture properties: thumbnails from the desktop's
// shared thumbnail cache or decoded and scaled here, EXIF properties, a
// small thumbnail item and a view item holding a render library image view.
// Nothing calls these yet.
//
// The shared cache ($XDG_CACHE_HOME/thumbnails/{normal,large}/<md5 of the
// file URI>.png) is only read: an entry counts when its Thumb::URI and
// Thumb::MTime still describe the file. Decoding refuses pictures whose
// declared size is beyond the render library's pixel budget, or whose
// format cannot tell its size before decoding.

#include <FreeImage.h>

#include <memory>
#include <string>

#include "common/free_image_handles.h"
#include "platform/win/win_types.h"

namespace LM {

class IImageView;
class IRenderFactorySource;

// The size of a small thumbnail of a w x h picture: the picture's own size
// when both sides are at most 32, else 32 x 32, unless the shorter side is
// less than half the longer one: then the longer side is 32 and the shorter
// one shrinks by the same whole factor, at least 1.
SIZE ThumbnailSize(int width, int height);

// The cached thumbnail of `path` that still matches the file (normal size
// first, then large); null when there is none.
FreeImageBitmap CachedThumbnail(const std::wstring& path);

class CThumbnailExtractor {
 public:
  // Thumbnails for every picture in the folder, as a warm-up: none is kept.
  // The number of pictures that gave one.
  int FolderThumbnails(const std::wstring& folder);
  // The thumbnail of `name` in `folder` within width x height: the cache's
  // when it matches, else decoded and scaled. Null on any failure.
  FreeImageBitmap ItemThumbnail(const std::wstring& name, int width, int height,
                                const std::wstring& folder);
  // ItemThumbnail within 96 x 96.
  FreeImageBitmap FileThumbnail(const std::wstring& folder, const std::wstring& name);
  // The picture's embedded EXIF thumbnail, else FileThumbnail, normalised to
  // a depth the viewer draws (1, 8, 24 or 32 bits). Width and height below
  // 1 are filled with the picture's size. False, with `image` cleared, when
  // no thumbnail came out.
  bool LoadPreview(const std::wstring& path, int* width, int* height, int* orientation,
                   FreeImageBitmap* image);
};

// The first value of the SHORT EXIF property `id` (main or EXIF directory).
// True once read; false with -1 when the file or the property is missing or
// of another type.
bool PropertyShort(const std::wstring& path, WORD id, int* value);
// The EXIF orientation (0x0112) of a loaded picture; false when absent.
bool Orientation(FIBITMAP* image, int* value);
// The declared size, read without decoding the pixels; 0 x 0 and false
// when the file cannot be read.
bool PictureSize(const std::wstring& path, int* width, int* height);
// The picture's embedded EXIF thumbnail and its orientation; false when it
// has none.
bool EmbeddedThumbnail(const std::wstring& path, int* orientation, FreeImageBitmap* out);

class CThumbnailItem {
 public:
  // The small thumbnail (ThumbnailSize) with the file's modification time.
  // False when the picture cannot be read; the path is kept either way.
  bool Load(const std::wstring& path);
  // Forgets the old thumbnail first.
  bool Reload(const std::wstring& path);

  const std::wstring& path() const { return path_; }
  FIBITMAP* thumbnail() const { return thumbnail_.get(); }
  // Seconds since the epoch; 0 when unknown.
  long long modified() const { return modified_; }

 private:
  std::wstring path_;
  long long modified_ = 0;
  FreeImageBitmap thumbnail_;
};

// A picture loaded into its own image view object. Move-only: the object has
// exactly one owner.
class CViewItem {
 public:
  CViewItem(IRenderFactorySource* renderFactory, HWND host);
  ~CViewItem();
  CViewItem(CViewItem&&) noexcept;
  CViewItem& operator=(CViewItem&&) noexcept;
  CViewItem(const CViewItem&) = delete;
  CViewItem& operator=(const CViewItem&) = delete;

  // Makes an image view through the render library, hosts it in the window
  // and loads the picture; on failure the object is released.
  bool LoadView(const std::wstring& path);

  bool loaded() const { return loaded_; }
  IImageView* view() const { return view_.get(); }
  const std::wstring& path() const { return path_; }

 private:
  IRenderFactorySource* renderFactory_;
  HWND host_;
  std::wstring path_;
  bool loaded_ = false;
  std::unique_ptr<IImageView> view_;
};

}  // namespace LM
