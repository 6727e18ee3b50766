/*
 * Tests that Photoshop resource tags are added to the pages of a FreeImage-written TIFF and read
 * back page by page. FreeImageTiff builds the file, AddTo runs AddPhotoshopTags over it and writes
 * each patch into the string, and PhotoshopResourcesOfPages then reads what each page kept.
 * PageWidths checks that FreeImage still finds every page after the tags are added.
 */
#include "platform/picture_file/photoshop_tag_carry.h"

#include <FreeImage.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/encoded_picture_write.h"
#include "platform/picture_header/header_bytes.h"
#include "render/tests/picture_fixtures.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace LM::photoshop_tag_carry {
namespace {

std::string Be16(unsigned v) { return {char(v >> 8), char(v)}; }
std::string Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }

// Builds one resource block: the signature, a 16-bit id, a length byte and name padded so that
// both together are even, a 32-bit size of the unpadded data, then the data padded to even. For
// example, "named" gives 1 + 5 = 6 bytes, so no pad; data "odd" gets one zero byte, but its size
// stays 3.
std::string Block(unsigned id, const std::string& data, const std::string& name = "",
                  const char* signature = "8BIM") {
  std::string out = signature + Be16(id) + char(name.size()) + name;
  if ((name.size() + 1) % 2 != 0) out += '\0';
  out += Be32(std::uint32_t(data.size())) + data;
  return data.size() % 2 != 0 ? out + '\0' : out;
}

// `pages` grey pages of 3 x 2, 5 x 4, ... as FreeImage writes them.
std::string FreeImageTiff(int pages) {
  lumo::test::ScopedTempDir folder;
  const std::string path = (folder.path() / "pages.tif").string();
  std::vector<FIBITMAP*> each;
  // Page i is 3 + 2i wide, so three pages are 3, 5 and 7 wide, as EachPageGetsItsOwnTag expects.
  for (int i = 0; i < pages; ++i) each.push_back(FreeImage_Allocate(3 + 2 * i, 2 + 2 * i, 8));
  const int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
  const bool saved = SavePagesToFile(FIF_TIFF, each, fd, TIFF_NONE);
  ::close(fd);
  for (FIBITMAP* page : each) FreeImage_Unload(page);
  EXPECT_TRUE(saved);
  return lumo::test::ReadBytes(folder.path() / "pages.tif");
}

// Each page's width, as FreeImage reads the file.
std::vector<unsigned> PageWidths(std::string& tiff) {
  std::vector<unsigned> widths;
  FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(tiff.data()), DWORD(tiff.size()));
  if (FIMULTIBITMAP* multi = FreeImage_LoadMultiBitmapFromMemory(FIF_TIFF, memory, 0)) {
    for (int i = 0; i < FreeImage_GetPageCount(multi); ++i) {
      FIBITMAP* page = FreeImage_LockPage(multi, i);
      // A page that fails to lock is counted as width 0, so the list still has one entry per page
      // and the loss shows in the comparison.
      widths.push_back(page ? FreeImage_GetWidth(page) : 0);
      if (page) FreeImage_UnlockPage(multi, page, FALSE);
    }
    FreeImage_CloseMultiBitmap(multi, 0);
  }
  FreeImage_CloseMemory(memory);
  return widths;
}

bool AddTo(std::string& tiff, const std::vector<std::string>& resources) {
  // AddPhotoshopTags reads from this copy while the callback resizes and rewrites tiff, so its
  // writes never change the bytes being read.
  const std::string before = tiff;
  MemoryHeaderBytes unchanged(before.data(), before.size());
  return AddPhotoshopTags(unchanged, resources, [&](std::uint64_t at, const std::string& bytes) {
    // A write may reach past the current end, so the string grows first to give replace the room.
    if (tiff.size() < at + bytes.size()) tiff.resize(at + bytes.size());
    tiff.replace(at, bytes.size(), bytes);
    return true;
  });
}

// What is kept of a page's resources: every whole block but the thumbnails
// (old and new), whatever its name; nothing of resources that are not whole
// blocks.
TEST(PhotoshopTagCarryTest, ThumbnailsAreLeftAndBrokenResourcesDropped) {
  const std::string resolution = Block(1005, std::string(16, '\x11'));
  const std::string caption = Block(1028, "odd", "named");
  const std::string other = Block(1036, "not a thumbnail", "", "MeSa");
  const std::string thumbnail = Block(1036, std::string(40, '\x22'));
  struct Case {
    const char* name;
    std::string resources, kept;
  };
  // The missing-padding case reads back byte for byte as given. A block whose bytes or declared
  // size run past the tag's end empties the page's whole result, including the whole resolution
  // block before it.
  const Case cases[] = {
      {"resolution and a thumbnail", resolution + thumbnail + caption, resolution + caption},
      {"an old thumbnail", Block(1033, "x") + resolution, resolution},
      {"a thumbnail alone", thumbnail, ""},
      {"another signature's block", other + resolution, other + resolution},
      {"the last padding missing", resolution + caption.substr(0, caption.size() - 1),
       resolution + caption.substr(0, caption.size() - 1)},
      {"a block past the tag's end", resolution + Block(1005, "abcd").substr(0, 14), ""},
      {"a size past the tag's end", resolution + "8BIM" + Be16(1005) + std::string(2, '\0') + Be32(0x7FFFFFF0u), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tiff = FreeImageTiff(1);
    ASSERT_TRUE(AddTo(tiff, {c.resources}));
    MemoryHeaderBytes in(tiff.data(), tiff.size());
    EXPECT_EQ(PhotoshopResourcesOfPages(in, 4), std::vector<std::string>{c.kept});
  }
}

// Tags given to some pages of a multi-page file: every page stays where
// readers find it, with its own resources.
TEST(PhotoshopTagCarryTest, EachPageGetsItsOwnTag) {
  const std::string first = Block(1005, std::string(16, '\x11'));
  const std::string third = Block(1028, "caption");
  const std::vector<std::vector<std::string>> tables = {
      {first, "", third}, {"", "", third}, {first, "", ""}, {first, first, first}};
  for (const std::vector<std::string>& resources : tables) {
    std::string tiff = FreeImageTiff(3);
    ASSERT_TRUE(AddTo(tiff, resources));
    MemoryHeaderBytes in(tiff.data(), tiff.size());
    EXPECT_EQ(PhotoshopResourcesOfPages(in, 8), resources);
    EXPECT_EQ(PageWidths(tiff), (std::vector<unsigned>{3, 5, 7}));
  }
  // More resources than pages, or no TIFF at all: refused.
  std::string tiff = FreeImageTiff(1);
  EXPECT_FALSE(AddTo(tiff, {first, first}));
  std::string none = "not a tiff";
  EXPECT_FALSE(AddTo(none, {first}));
  // A refusal writes nothing, so the string is left as it was.
  EXPECT_EQ(none, "not a tiff");
}

}  // namespace
}  // namespace LM::photoshop_tag_carry
