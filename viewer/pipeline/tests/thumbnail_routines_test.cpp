/*
 * Tests for the thumbnail and picture-header routines: `ThumbnailSize`, `CThumbnailItem` loading,
 * `PictureSize`, `PropertyShort`, embedded-thumbnail and preview extraction, and reads from the
 * shared thumbnail cache. Pictures are made with FreeImage and saved into temporary folders.
 * Hostile files are built byte by byte to check that bad headers never reach FreeImage's decoder.
 * `CViewItem` is checked only for its ownership rules and for behaving safely with no render
 * library.
 */
#include "viewer/pipeline/thumbnail_routines.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "platform/win/shell/file_manager.h"
#include "platform/win/utf_codec.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using LM::FreeImageBitmap;

// Converts a native path to the wide form the routines take, replacing any bytes that are not
// valid text rather than failing.
std::wstring Wide(const fs::path& path) { return LM::utf::DecodeUtf8Lossy(path.string()); }

// A w x h picture of one colour.
FreeImageBitmap Picture(int width, int height, BYTE red, BYTE green, BYTE blue) {
  // FreeImage wants the channels in blue, green, red order, so `RGBQUAD` lists them that way.
  FreeImageBitmap dib(FreeImage_Allocate(width, height, 24));
  RGBQUAD colour{blue, green, red, 0};
  FreeImage_FillBackground(dib.get(), &colour);
  return dib;
}

void Save(FIBITMAP* dib, FREE_IMAGE_FORMAT fif, const fs::path& path) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(FreeImage_Save(fif, dib, path.c_str(), 0)) << path;
}

RGBQUAD CentreColour(FIBITMAP* dib) {
  RGBQUAD colour{};
  FreeImage_GetPixelColor(dib, FreeImage_GetWidth(dib) / 2, FreeImage_GetHeight(dib) / 2,
                          &colour);
  return colour;
}

// A JPEG whose EXIF main directory holds the orientation `orientation`.
void SaveJpegWithOrientation(const fs::path& path, int width, int height, WORD orientation) {
  FreeImageBitmap dib = Picture(width, height, 10, 20, 30);
  FIMEMORY* memory = FreeImage_OpenMemory();
  // The JPEG is encoded in memory first so an EXIF segment can be spliced in before the bytes are
  // written out.
  ASSERT_TRUE(FreeImage_SaveToMemory(FIF_JPEG, dib.get(), memory, 0));
  BYTE* data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(memory, &data, &size);
  std::string jpeg(reinterpret_cast<const char*>(data), size);
  FreeImage_CloseMemory(memory);

  std::string exif("Exif\0\0II*\0\x08\0\0\0\x01\0", 16);
  exif += std::string("\x12\x01\x03\0\x01\0\0\0", 8);
  exif += static_cast<char>(orientation);
  exif += std::string("\0\0\0\0\0\0\0", 7);
  // A JPEG segment length counts its own two length bytes, hence `exif.size() + 2`. The length is
  // then written high byte first.
  const size_t length = exif.size() + 2;
  const std::string app1 = std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
                           static_cast<char>(length & 0xFF) + exif;
  // The APP1 segment goes right after the first two bytes (the start-of-image marker), ahead of
  // everything FreeImage wrote.
  std::ofstream(path, std::ios::binary) << jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

TEST(ThumbnailRoutines, SmallThumbnailSizes) {
  struct Case {
    int width, height, thumbWidth, thumbHeight;
  };
  // Pictures no larger than 32 on both sides keep their size (20 x 30). 320 x 100 scales to 32 x
  // 10, and 1000 x 10 gives 32 x 1 because 10 * 32 / 1000 = 0.32 is kept at 1. Both 64 x 48 and 33
  // x 17 come out as 32 x 32, so a result is not always the aspect-scaled one.
  const Case cases[] = {
      {20, 30, 20, 30}, {64, 48, 32, 32}, {320, 100, 32, 10}, {1000, 10, 32, 1},
      {10, 1000, 1, 32}, {32, 32, 32, 32}, {33, 17, 32, 32}, {100, 320, 10, 32},
  };
  lumo::test::ScopedTempDir temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const SIZE size = LM::ThumbnailSize(c.width, c.height);
    EXPECT_EQ(size.cx, c.thumbWidth);
    EXPECT_EQ(size.cy, c.thumbHeight);
    // The item reaches the same size from a real file, and keeps its time.
    const fs::path file = temp.path() / (std::to_string(c.width) + "x" +
                                         std::to_string(c.height) + ".png");
    Save(Picture(c.width, c.height, 200, 0, 0).get(), FIF_PNG, file);
    LM::CThumbnailItem item;
    // The same sizes must come out of a real PNG loaded through `CThumbnailItem`, not only out of
    // the pure arithmetic.
    ASSERT_TRUE(item.Load(Wide(file)));
    ASSERT_NE(item.thumbnail(), nullptr);
    EXPECT_EQ(static_cast<int>(FreeImage_GetWidth(item.thumbnail())), c.thumbWidth);
    EXPECT_EQ(static_cast<int>(FreeImage_GetHeight(item.thumbnail())), c.thumbHeight);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // `modified()` must match the file's `stat` modification time in whole seconds.
    EXPECT_EQ(item.modified(), static_cast<long long>(st.st_mtime));
  }
}

TEST(ThumbnailRoutines, AnUnreadablePictureIsNoSuccess) {
  lumo::test::ScopedTempDir temp;
  // The file starts like a PNG but holds nothing decodable after that.
  const fs::path damaged = temp.WriteFile("damaged.png", "\x89PNG\r\n\x1a\nnot really");
  LM::CThumbnailItem item;
  EXPECT_FALSE(item.Load(Wide(damaged)));
  // A failed load still records the path it was given.
  EXPECT_EQ(item.path(), Wide(damaged));
  EXPECT_EQ(item.thumbnail(), nullptr);

  const fs::path good = temp.path() / "good.bmp";
  Save(Picture(64, 48, 0, 0, 255).get(), FIF_BMP, good);
  ASSERT_TRUE(item.Load(Wide(good)));
  EXPECT_GT(item.modified(), 0);
  // A failed reload clears the earlier thumbnail and time instead of keeping stale ones:
  // `modified()` goes back to 0.
  EXPECT_FALSE(item.Reload(Wide(damaged)));
  EXPECT_EQ(item.thumbnail(), nullptr);
  EXPECT_EQ(item.modified(), 0);
}

// A JPEG whose EXIF first directory claims 0xFFFF entries (FreeImage's
// reader dies on it) is read with its EXIF hidden: it has a size and a
// preview, but no property. One declaring 65000 x 65000 progressive
// (FreeImage's header load alone would set up gigabytes) never reaches
// FreeImage: no size, property or preview.
TEST(ThumbnailRoutines, HostileJpegHeadersNeverReachTheDecoder) {
  lumo::test::ScopedTempDir temp;
  const fs::path bomb = temp.path() / "bomb.jpg";
  SaveJpegWithOrientation(bomb, 30, 20, 6);
  std::string bytes;
  {
    std::ifstream in(bomb, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The entry count of the first directory, after "Exif\0\0II*\0" and its offset.
  const std::size_t count = bytes.find(std::string("Exif\0\0", 6)) + 14;
  bytes[count] = '\xFF';
  bytes[count + 1] = '\xFF';
  std::ofstream(bomb, std::ios::binary | std::ios::trunc) << bytes;
  const std::string frame("\xFF\xC2\x00\x0B\x08\xFD\xE8\xFD\xE8\x01\x01\x11\x00", 13);
  const fs::path huge = temp.WriteFile(
      "huge.jpg", "\xFF\xD8" + frame + std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10) +
                      std::string(400, '\x55') + "\xFF\xD9");
  // The "bomb" file still yields its 30 x 20 size and a thumbnail but no orientation. The "huge"
  // file yields nothing at all, and its width stays 0.
  for (const fs::path& file : {bomb, huge}) {
    SCOPED_TRACE(file.filename().string());
    const bool shown = file == bomb;
    int width = 0, height = 0, value = 0;
    EXPECT_EQ(LM::PictureSize(Wide(file), &width, &height), shown);
    EXPECT_EQ(width, shown ? 30 : 0);
    EXPECT_FALSE(LM::PropertyShort(Wide(file), 0x0112, &value));
    LM::CThumbnailItem item;
    EXPECT_EQ(item.Load(Wide(file)), shown);
  }
}

// Little- and big-endian byte writers for 16- and 32-bit values, used to build the TIFF and its
// resource block by hand.
std::string Le16(unsigned v) { return {char(v), char(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Be16(unsigned v) { return {char(v >> 8), char(v)}; }
std::string Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }

// A little-endian 40 x 20 grey TIFF, as Photoshop saves one: its resources in tag 34377, a thumbnail among
// them holding `jpeg`, which declares width x height.
std::string PhotoshopTiff(const std::string& jpeg, std::uint32_t width, std::uint32_t height) {
  // The thumbnail resource holds a header and then the JPEG. The row field is the row size of a
  // 24-bit picture padded to 4 bytes: for width 4, (4 * 24 + 31) / 32 * 4 = 12.
  std::string resources = "8BIM" + Be16(1036) + std::string(2, '\0') +
                          Be32(std::uint32_t(28 + jpeg.size())) + Be32(1) + Be32(width) +
                          Be32(height) + Be32((width * 24 + 31) / 32 * 4) + Be32(0) +
                          Be32(std::uint32_t(jpeg.size())) + Be16(24) + Be16(1) + jpeg;
  // Resource data is padded to an even length.
  if (resources.size() % 2 != 0) resources += '\0';
  struct Entry {
    unsigned tag, type;
    std::uint32_t count, value;
  };
  // The pixel data starts after the 8-byte header, the 2-byte entry count, 10 entries of 12 bytes
  // and the 4-byte next-directory offset: 8 + 2 + 120 + 4 = 134.
  constexpr std::uint32_t kPixels = 8 + 2 + 12 * 10 + 4;
  // One 40 x 20 strip of 8-bit grey is 800 bytes, stored at `kPixels`. The resource block follows
  // right after it, at `kPixels + 800`.
  const Entry entries[] = {
      {256, 4, 1, 40},      {257, 4, 1, 20},      {258, 3, 1, 8},   {259, 3, 1, 1},
      {262, 3, 1, 1},       {273, 4, 1, kPixels}, {277, 3, 1, 1},
      {278, 4, 1, 20},      {279, 4, 1, 800},
      {0x8649, 7, std::uint32_t(resources.size()), kPixels + 800}};
  std::string out = "II" + Le16(42) + Le32(8) + Le16(10);
  for (const Entry& e : entries) {
    // Type 3 values are 16-bit, so they are written in the low half of the 4-byte value field and
    // padded with zeros.
    out += Le16(e.tag) + Le16(e.type) + Le32(e.count) +
           (e.type == 3 ? Le16(e.value) + Le16(0) : Le32(e.value));
  }
  // The pixel bytes are all 0x90, which is the grey the preview's centre is checked for below.
  return out + Le32(0) + std::string(800, '\x90') + resources;
}

// The thumbnail of a TIFF saved by Photoshop is never given to FreeImage
// (the viewer does not show it), whether a small JPEG or one declaring
// 65000 x 65000: the picture still has its size and a preview made of the
// picture itself.
TEST(ThumbnailRoutines, PhotoshopTiffsGetSizesAndPreviews) {
  lumo::test::ScopedTempDir temp;
  const fs::path small = temp.path() / "small.jpg";
  Save(Picture(4, 2, 200, 10, 10).get(), FIF_JPEG, small);
  std::string smallJpeg;
  {
    std::ifstream in(small, std::ios::binary);
    smallJpeg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The same declared frame as "huge.jpg" above, so the hostile TIFF carries a thumbnail that must
  // never be decoded.
  const std::string hugeJpeg = "\xFF\xD8" + std::string("\xFF\xC2\x00\x0B\x08\xFD\xE8\xFD\xE8\x01\x01\x11\x00", 13) +
                               std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10) +
                               std::string(400, '\x55') + "\xFF\xD9";
  const fs::path honest = temp.WriteFile("honest.tif", PhotoshopTiff(smallJpeg, 4, 2));
  const fs::path hostile = temp.WriteFile("hostile.tif", PhotoshopTiff(hugeJpeg, 65000, 65000));
  for (const fs::path& file : {honest, hostile}) {
    SCOPED_TRACE(file.filename().string());
    int width = 0, height = 0;
    EXPECT_TRUE(LM::PictureSize(Wide(file), &width, &height));
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 20);
    LM::CThumbnailItem item;
    EXPECT_TRUE(item.Load(Wide(file)));
    FreeImageBitmap preview;
    int orientation = 0;
    // `EmbeddedThumbnail` refuses both files, so the small red JPEG is never handed out either.
    EXPECT_FALSE(LM::EmbeddedThumbnail(Wide(file), &orientation, &preview));
    LM::CThumbnailExtractor extractor;
    width = height = 0;
    ASSERT_TRUE(extractor.LoadPreview(Wide(file), &width, &height, &orientation, &preview));
    // The picture's own grey, not the thumbnail's red.
    EXPECT_EQ(FreeImage_GetWidth(preview.get()), 40u);
    const RGBQUAD centre = CentreColour(preview.get());
    // A centre of 0x90 proves the preview came from the TIFF's own pixels, not from the red
    // embedded JPEG.
    EXPECT_EQ(centre.rgbRed, 0x90);
    EXPECT_EQ(centre.rgbGreen, 0x90);
  }
}

TEST(ThumbnailRoutines, ShortPropertiesAndPreviews) {
  lumo::test::ScopedTempDir temp;
  const fs::path turned = temp.path() / "turned.jpg";
  SaveJpegWithOrientation(turned, 300, 150, 6);
  const fs::path plain = temp.path() / "plain.png";
  Save(Picture(40, 20, 0, 255, 0).get(), FIF_PNG, plain);

  int value = 0;
  // The orientation spliced into the EXIF segment is read back as 6.
  EXPECT_TRUE(LM::PropertyShort(Wide(turned), 0x0112, &value));
  EXPECT_EQ(value, 6);
  for (const fs::path& without : {plain, temp.path() / "missing.jpg"}) {
    value = 0;
    EXPECT_FALSE(LM::PropertyShort(Wide(without), 0x0112, &value)) << without;
    // On failure `PropertyShort` sets the value to -1 instead of leaving it unchanged.
    EXPECT_EQ(value, -1);
  }
  value = 0;
  EXPECT_FALSE(LM::PropertyShort(Wide(turned), 0x0103, &value));  // no compression tag
  EXPECT_EQ(value, -1);

  int width = 0, height = 0, orientation = 0;
  EXPECT_TRUE(LM::PictureSize(Wide(turned), &width, &height));
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 150);
  EXPECT_FALSE(LM::PictureSize(Wide(temp.path() / "missing.jpg"), &width, &height));
  // A failed `PictureSize` resets the width to 0, overwriting the earlier 300.
  EXPECT_EQ(width, 0);

  // No embedded thumbnail: the picture itself, within 96 x 96.
  LM::CThumbnailExtractor extractor;
  FreeImageBitmap preview;
  width = height = 0;
  ASSERT_TRUE(extractor.LoadPreview(Wide(turned), &width, &height, &orientation, &preview));
  EXPECT_EQ(orientation, 6);
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 150);
  EXPECT_EQ(FreeImage_GetWidth(preview.get()), 96u);
  // 300 x 150 fitted within 96 x 96 keeps its 2:1 ratio, giving 96 x 48. The preview is not turned
  // by the orientation of 6; that value is only reported back.
  EXPECT_EQ(FreeImage_GetHeight(preview.get()), 48u);
  EXPECT_EQ(FreeImage_GetBPP(preview.get()), 32u);

  EXPECT_FALSE(extractor.LoadPreview(Wide(temp.path() / "missing.png"), &width, &height,
                                     &orientation, &preview));
  // A failed preview leaves the output bitmap empty.
  EXPECT_EQ(preview, nullptr);
  // The folder holds turned.jpg and plain.png, so 2 thumbnails are counted.
  EXPECT_EQ(extractor.FolderThumbnails(Wide(temp.path())), 2);
}

// Builds the thumbnail cache entry path from the freedesktop thumbnail layout: the MD5 hex of the
// picture's file URI, as a PNG under `XDG_CACHE_HOME/thumbnails/normal`.
class CachedThumbnails : public ::testing::Test {
 protected:
  void SetUp() override {
    picture_ = temp_.path() / "sunset.png";
    Save(Picture(200, 100, 255, 0, 0).get(), FIF_PNG, picture_);
    // A whole second, so the cache's integer time is exact.
    struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    // The modification time is set to exactly the whole second written into the matching entry's
    // "Thumb::MTime". A fractional part would make the cache's integer time compare unequal.
    ASSERT_EQ(utimensat(AT_FDCWD, picture_.c_str(), times, 0), 0);
    uri_ = LM::win::shell::FileUriOf(picture_.string());
    const QByteArray md5 = QCryptographicHash::hash(QByteArray::fromStdString(uri_),
                                                    QCryptographicHash::Md5)
                               .toHex();
    entry_ = fs::path(std::getenv("XDG_CACHE_HOME")) / "thumbnails" / "normal" /
             (md5.toStdString() + ".png");
  }
  // Removes only the entry this fixture wrote. The picture goes away with the temporary folder.
  void TearDown() override { fs::remove(entry_); }

  // A blue 128 x 64 cache entry claiming to be of `uri` at `mtime`.
  void WriteEntry(const std::string& uri, const std::string& mtime) {
    FreeImageBitmap dib = Picture(128, 64, 0, 0, 255);
    // An entry is matched by its "Thumb::URI" and "Thumb::MTime" keys, so each is set here on its
    // own to build matching or stale entries.
    FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, dib.get(), "Thumb::URI", uri.c_str());
    FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, dib.get(), "Thumb::MTime", mtime.c_str());
    Save(dib.get(), FIF_PNG, entry_);
  }

  lumo::test::ScopedTempDir temp_;
  fs::path picture_;
  fs::path entry_;
  std::string uri_;
};

TEST_F(CachedThumbnails, AMatchingEntryIsUsedAndAStaleOneIgnored) {
  LM::CThumbnailExtractor extractor;
  WriteEntry(uri_, "1700000000");
  FreeImageBitmap cached = LM::CachedThumbnail(Wide(picture_));
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(cached.get()), 128u);
  // The cached blue 128 x 64 entry is used, scaled down to 96 wide. The folder may be passed with
  // or without a trailing slash.
  FreeImageBitmap shown = extractor.FileThumbnail(Wide(temp_.path()) + L"/", L"sunset.png");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(CentreColour(shown.get()).rgbBlue, 255);
  EXPECT_EQ(FreeImage_GetWidth(shown.get()), 96u);

  struct Stale {
    const char* what;
    std::string uri, mtime;
  };
  // An older time, another URI, an empty time and a time with trailing text are all rejected as
  // stale.
  const Stale stale[] = {
      {"older file", uri_, "1699999999"},
      {"other file", uri_ + "x", "1700000000"},
      {"no time", uri_, ""},
      {"not a time", uri_, "1700000000abc"},
  };
  for (const Stale& s : stale) {
    SCOPED_TRACE(s.what);
    WriteEntry(s.uri, s.mtime);
    EXPECT_EQ(LM::CachedThumbnail(Wide(picture_)), nullptr);
    // The picture itself is decoded in its place: red, 96 x 48.
    shown = extractor.FileThumbnail(Wide(temp_.path()), L"sunset.png");
    ASSERT_NE(shown, nullptr);
    // A rejected entry falls back to decoding the red picture itself: 200 x 100 fitted to 96 gives
    // 96 x 48.
    EXPECT_EQ(CentreColour(shown.get()).rgbRed, 255);
    EXPECT_EQ(FreeImage_GetWidth(shown.get()), 96u);
    EXPECT_EQ(FreeImage_GetHeight(shown.get()), 48u);
  }
  // The cache is only ever read.
  fs::remove(entry_);
  extractor.FileThumbnail(Wide(temp_.path()), L"sunset.png");
  EXPECT_FALSE(fs::exists(entry_));
  // After the entry is removed, `FileThumbnail` writes no new one, and the cache folder stays
  // empty.
  EXPECT_TRUE(fs::is_empty(entry_.parent_path()));
}

TEST(ThumbnailRoutines, AViewItemHasOneOwner) {
  // `CViewItem` may be moved but not copied, so only one holder can ever release its view.
  static_assert(!std::is_copy_constructible_v<LM::CViewItem>);
  static_assert(!std::is_copy_assignable_v<LM::CViewItem>);
  static_assert(std::is_nothrow_move_constructible_v<LM::CViewItem>);
  // Without a render library nothing loads and nothing is held.
  LM::CViewItem item(nullptr, nullptr);
  EXPECT_FALSE(item.LoadView(L"/tmp/none.png"));
  EXPECT_FALSE(item.loaded());
  EXPECT_EQ(item.view(), nullptr);
}

}  // namespace
