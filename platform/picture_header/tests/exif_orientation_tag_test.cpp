// One EXIF table, through the one reader and patcher of the orientation tag
// that every road uses: blocks complete and cut before their next-directory
// pointer (as some writers end them; PIL and exiftool read them), in either
// byte order, in every container that carries them. Each reads alike, and
// each patch reads back where the roads read it.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/picture_header/exif_orientation_tag.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_probes.h"

// Named apart: the folder's tests are built as one unit.
namespace LM::exif_tag {
namespace {

std::string Put16(bool big, unsigned v) {
  return big ? std::string{char(v >> 8 & 0xFF), char(v & 0xFF)} : std::string{char(v & 0xFF), char(v >> 8 & 0xFF)};
}
std::string Put32(bool big, std::uint32_t v) {
  return big ? Put16(true, v >> 16) + Put16(true, v & 0xFFFF) : Put16(false, v & 0xFFFF) + Put16(false, v >> 16);
}
std::string Be32(std::uint32_t v) { return Put32(true, v); }
std::string Le32(std::uint32_t v) { return Put32(false, v); }

enum class Block { kComplete, kCutBeforeNext, kCutInsideEntries };

// A TIFF structure as a camera writes its EXIF block: a maker's name
// stored before the first directory, whose entries are the name and the
// orientation; the block ends after the directory.
std::string TiffBlock(bool big, int orientation, Block form) {
  const std::string make = "Lumo test";
  const std::uint32_t makeAt = 8, dirAt = makeAt + 10;
  std::string tiff = std::string(big ? "MM" : "II") + Put16(big, 42) + Put32(big, dirAt) + make + std::string(1, '\0');
  tiff += Put16(big, 2);
  tiff += Put16(big, 0x010F) + Put16(big, 2) + Put32(big, 10) + Put32(big, makeAt);
  tiff += Put16(big, 0x0112) + Put16(big, 3) + Put32(big, 1) + Put16(big, static_cast<unsigned>(orientation)) +
          Put16(big, 0);
  if (form == Block::kComplete) tiff += Put32(big, 0);
  if (form == Block::kCutInsideEntries) tiff.resize(tiff.size() - 2);
  return tiff;
}

std::string Segment(unsigned type, const std::string& payload) {
  return std::string{char(0xFF), char(type)} + Put16(true, static_cast<unsigned>(payload.size() + 2)) + payload;
}

std::string Jpeg(const std::string& tiff) {
  return std::string("\xFF\xD8", 2) + Segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14)) +
         Segment(0xE1, std::string("Exif\0\0", 6) + tiff) + Segment(0xC0, std::string(9, '\1')) +
         std::string("\xFF\xDA\x00\x02\xFF\xD9", 6);
}

std::string PngChunk(const std::string& type, const std::string& data) { return Be32(static_cast<std::uint32_t>(data.size())) + type + data + "CRC!"; }

std::string Png(const std::string& tiff) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", std::string(13, '\1')) + PngChunk("eXIf", tiff) +
         PngChunk("IDAT", "x") + PngChunk("IEND", "");
}

// With the signature some writers keep before the block.
std::string Webp(const std::string& tiff) {
  const std::string exif = std::string("Exif\0\0", 6) + tiff;
  std::string body = "WEBPVP8X" + Le32(10) + std::string("\x08\0\0\0\0\0\0\0\0\0", 10) + "EXIF" +
                     Le32(static_cast<std::uint32_t>(exif.size())) + exif;
  if (exif.size() & 1) body += '\0';
  return "RIFF" + Le32(static_cast<std::uint32_t>(body.size())) + body;
}

// A TIFF file is its own block: the same directory, the pixels elsewhere.
std::string TiffFile(const std::string& tiff) { return tiff; }

struct Container {
  const char* name;
  std::string (*wrap)(const std::string&);
  int (*read)(HeaderBytes&);
};

const Container kContainers[] = {
    {"JPEG APP1", Jpeg, PictureExifOrientation},
    {"PNG eXIf", Png, PictureExifOrientation},
    {"WebP EXIF", Webp, PictureExifOrientation},
    {"TIFF file", TiffFile, TiffFileOrientation},
};

TEST(ExifOrientationTag, EveryContainerReadsEveryBlockAlike) {
  const struct {
    Block form;
    bool counts;  // whether the tag is read
  } forms[] = {{Block::kComplete, true}, {Block::kCutBeforeNext, true}, {Block::kCutInsideEntries, false}};
  for (const Container& c : kContainers) {
    for (const auto& f : forms) {
      for (const bool big : {false, true}) {
        for (const int orientation : {3, 6, 8}) {
          SCOPED_TRACE(std::string(c.name) + (big ? ", MM" : ", II") + ", form " +
                       std::to_string(static_cast<int>(f.form)) + ", orientation " + std::to_string(orientation));
          const std::string tiff = TiffBlock(big, orientation, f.form);
          const std::string file = c.wrap(tiff);
          MemoryHeaderBytes in(file.data(), file.size());
          const int want = f.counts ? orientation : kOrientationUpright;
          EXPECT_EQ(c.read(in), want);
          EXPECT_EQ(ReadTiffOrientation(reinterpret_cast<const std::uint8_t*>(tiff.data()), tiff.size()), want);
          if (c.wrap == Jpeg) {
            EXPECT_EQ(ReadJpegOrientation(file), want);
          }
          // The TIFF walk the TIFF roads stand on takes the file alike.
          if (c.wrap == TiffFile && f.form != Block::kCutInsideEntries) {
            EXPECT_EQ(ReadTiffFirstPageOrientation(in), want);
          }
        }
      }
    }
  }
}

TEST(ExifOrientationTag, APatchReadsBackWhereEveryRoadReadsIt) {
  for (const bool big : {false, true}) {
    for (const Block form : {Block::kComplete, Block::kCutBeforeNext}) {
      SCOPED_TRACE(std::string(big ? "MM" : "II") + (form == Block::kComplete ? ", complete" : ", cut"));
      std::string tiff = TiffBlock(big, 6, form);
      // In place: every other byte stays.
      std::string patched = tiff;
      ASSERT_TRUE(PatchTiffOrientation(reinterpret_cast<std::uint8_t*>(patched.data()), patched.size(), 1));
      EXPECT_EQ(patched.size(), tiff.size());
      for (const Container& c : kContainers) {
        SCOPED_TRACE(c.name);
        const std::string file = c.wrap(patched);
        MemoryHeaderBytes in(file.data(), file.size());
        EXPECT_EQ(c.read(in), kOrientationUpright);
      }
      // Through a JPEG's own writer, set and then set again.
      const auto jpeg = WithJpegOrientation(Jpeg(tiff), 8);
      ASSERT_TRUE(jpeg.has_value());
      EXPECT_EQ(jpeg->size(), Jpeg(tiff).size());
      EXPECT_EQ(ReadJpegOrientation(*jpeg), 8);
      // A block without the tag gains it; a cut pointer is read as none.
      std::string untagged = tiff;
      const std::size_t entry = untagged.size() - (form == Block::kComplete ? 4 : 0) - 12;
      untagged[entry + (big ? 1 : 0)] = 0x13;  // 0x0113: no orientation
      untagged[entry + (big ? 0 : 1)] = 0x01;
      const std::vector<std::uint8_t> block(untagged.begin(), untagged.end());
      EXPECT_EQ(ReadTiffOrientation(block.data(), block.size()), kOrientationUpright);
      EXPECT_FALSE(PatchExifBlockOrientation(std::vector<std::uint8_t>(block).data(), block.size(), 5));
      const auto grown = WithTiffOrientation(block, 5);
      ASSERT_TRUE(grown.has_value());
      EXPECT_EQ(ReadTiffOrientation(grown->data(), grown->size()), 5);
      EXPECT_EQ(std::string(grown->begin(), grown->begin() + static_cast<std::ptrdiff_t>(block.size())).substr(8),
                untagged.substr(8));
    }
  }
}

}  // namespace
}  // namespace LM::exif_tag
