#include "platform/picture_file/metadata_guard.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/picture_header/file_budget.h"
#include "platform/picture_header/header_bytes.h"
#include "render/views/image_free_view.h"
#include "render/decode/picture_budget.h"
#include "render/decode/source_bytes.h"
#include "render/tests/commit_turn.h"
#include "render/tests/jpeg_fixtures.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace LM::metadata_guard {
namespace {

namespace fs = std::filesystem;

std::string Be16(unsigned v) { return {char(v >> 8), char(v)}; }
std::string Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }

struct Entry {
  unsigned tag, type;
  std::uint32_t count, value;
};
// A big-endian directory: its count, entries and the next offset.
std::string Ifd(const std::vector<Entry>& entries, std::uint32_t next = 0) {
  std::string out = Be16(unsigned(entries.size()));
  for (const Entry& e : entries) {
    out += Be16(e.tag) + Be16(e.type) + Be32(e.count);
    out += e.type == 3 && e.count == 1 ? Be16(e.value) + Be16(0) : Be32(e.value);
  }
  return out + Be32(next);
}
// "Exif\0\0", a big-endian TIFF header pointing at offset 8, then body.
std::string Exif(const std::string& body, std::uint32_t first = 8) {
  return std::string("Exif\0\0MM\0\x2A", 10) + Be32(first) + body;
}
bool Safe(const std::string& payload) {
  return ExifPayloadIsSafe(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
}

// A small JPEG declaring width x height, enough for a frame size.
std::string JpegHeader(unsigned width, unsigned height, unsigned frame = 0xC0) {
  return "\xFF\xD8" + lumo::test::Segment(static_cast<unsigned char>(frame),
                                          "\x08" + Be16(height) + Be16(width) +
                                              std::string("\x01\x01\x11\0", 4)) +
         lumo::test::Segment(0xDA, std::string(6, '\0')) + "\xFF\xD9";
}

std::string SmallJpeg() {
  return lumo::test::EncodeJpeg(lumo::test::MakePicture(8, 8, 24, lumo::test::Distinct),
                                JPEG_QUALITYGOOD);
}

// The JPEG with an EXIF block inserted after its start.
std::string WithApp1(const std::string& jpeg, const std::string& payload) {
  return jpeg.substr(0, 2) + lumo::test::Segment(0xE1, payload) + jpeg.substr(2);
}

// The first directory claims 0xFFFF entries: FreeImage reads the offset
// after them, far past the block, and dies there.
std::string ExifBomb() { return Exif(Be16(0xFFFF) + std::string(24, '\0')); }

TEST(MetadataGuardTest, ExifTrapsTable) {
  // A thumbnail directory after the first, naming a JPEG inside the block.
  auto withThumbnail = [](const std::string& thumbnail, std::uint32_t offset,
                          std::uint32_t length) {
    const std::string ifd0 = Ifd({{0x0112, 3, 1, 1}}, 26);
    const std::string ifd1 = Ifd({{0x0201, 4, 1, offset}, {0x0202, 4, 1, length}});
    return Exif(ifd0 + ifd1 + thumbnail);  // the thumbnail starts at 8 + 18 + 30 = 56
  };
  const std::string makeCanon = "Canon";
  // Exif directories each naming the next, `depth` of them.
  auto nested = [](unsigned depth) {
    std::string body;
    for (unsigned i = 0; i < depth; ++i) {
      body += i + 1 < depth ? Ifd({{0x8769, 4, 1, 8 + 18 * (i + 1)}}) : Ifd({{0x0112, 3, 1, 1}});
    }
    return Exif(body);
  };
  struct Case {
    const char* name;
    std::string payload;
    bool safe;
  };
  const Case cases[] = {
      {"orientation only", Exif(Ifd({{0x0112, 3, 1, 6}})), true},
      {"first directory claims 0xFFFF entries", ExifBomb(), false},
      {"first directory one byte short of its next offset",
       Exif(Ifd({{0x0112, 3, 1, 6}}).substr(0, 17)), false},
      {"first offset past the block", Exif(Ifd({{0x0112, 3, 1, 6}}), 5000), true},
      {"cut short of the byte order", std::string("Exif\0\0MM", 8), false},
      {"value offset past the block", Exif(Ifd({{0x010F, 2, 40, 4000}})), true},
      {"value length wrapping 32 bits", Exif(Ifd({{0x010F, 5, 0x20000001, 8}})), true},
      {"entry of no type", Exif(Ifd({{0x0112, 0, 0xFFFFFFFF, 0}})), false},
      {"sub-directory past the block", Exif(Ifd({{0x8769, 4, 1, 5000}})), true},
      {"sub-directory on the last byte", Exif(Ifd({{0x8769, 4, 1, 25}})), false},
      {"sub-directory entries overrunning the block",
       Exif(Ifd({{0x8769, 4, 1, 26}}) + Be16(2) + std::string(22, '\0')), false},
      {"sub-directories pointing back at the first", Exif(Ifd({{0x8769, 4, 1, 8}})), true},
      {"sub-directories nested 20 deep", nested(20), true},
      // The walk would recurse as deep as the directories go.
      {"sub-directories nested 1000 deep", nested(1000), false},
      {"small thumbnail", withThumbnail(JpegHeader(160, 120), 56, 27), true},
      {"thumbnail declaring 65000 x 65000", withThumbnail(JpegHeader(65000, 65000, 0xC2), 56, 27),
       false},
      {"thumbnail length wrapping 32 bits", withThumbnail("", 56, 0xFFFFFFF0u), false},
      {"thumbnail past the block", withThumbnail("", 56, 5000), true},
      {"nikon note and its directory",
       Exif(Ifd({{0x927C, 7, 24, 26}}) + std::string("Nikon\0\x01\0", 8) + std::string(16, '\0')),
       true},
      {"maker note in the last bytes",
       Exif(Ifd({{0x927C, 7, 8, 28}}) + std::string(10, '\0')), false},
      {"canon note splitting a byte tag into 16-bit values",
       Exif(Ifd({{0x010F, 2, 6, 38}, {0x8769, 4, 1, 44}}) + makeCanon + std::string(1, '\0') +
            Ifd({{0x927C, 7, 40, 62}}) + Ifd({{0x0001, 1, 3, 0}}) + std::string(40, '\0')),
       false},
      {"canon note of 16-bit values",
       Exif(Ifd({{0x010F, 2, 6, 38}, {0x8769, 4, 1, 44}}) + makeCanon + std::string(1, '\0') +
            Ifd({{0x927C, 7, 40, 62}}) + Ifd({{0x0001, 3, 2, 0}}) + std::string(40, '\0')),
       true},
      {"fujifilm note pointing far past the block",
       Exif(Ifd({{0x927C, 7, 30, 26}}) + "FUJIFILM" + Be32(60) +
            std::string(30, '\0')),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Safe(c.payload), c.safe);
    // The same block inside a JPEG is hidden exactly when it is unsafe.
    const std::string jpeg = WithApp1(SmallJpeg(), c.payload);
    const PictureSource source = PictureSource::Memory(jpeg.data(), jpeg.size());
    SourceBytes in(source);
    const std::vector<BytePatch> hidden = MetadataToHide(FIF_JPEG, in);
    EXPECT_EQ(hidden.empty(), c.safe);
    if (!hidden.empty()) {
      EXPECT_EQ(hidden.front().offset, 3u);  // the APP1 marker's type byte
      EXPECT_EQ(hidden.front().value, 0xEF);
    }
  }
}

// A block hidden from FreeImage still turns the picture as its tag says:
// the tag is read by our own bounded reader.
TEST(MetadataGuardTest, AHiddenBlockStillTurnsThePicture) {
  const std::string ifd0 = Ifd({{0x0112, 3, 1, 6}}, 26);
  const std::string ifd1 = Ifd({{0x0201, 4, 1, 56}, {0x0202, 4, 1, 0xFFFFFFF0u}});
  const std::string jpeg = WithApp1(
      lumo::test::EncodeJpeg(lumo::test::MakePicture(8, 4, 24, lumo::test::Distinct),
                             JPEG_QUALITYGOOD),
      Exif(ifd0 + ifd1));
  const fs::path path = fs::path(::testing::TempDir()) / "turned_hidden.jpg";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << jpeg;
  CImageFreeView view;
  ASSERT_TRUE(view.Load(path.wstring(), 0));
  EXPECT_EQ(view.GetWidth(), 4);
  EXPECT_EQ(view.GetHeight(), 8);
}

// A JFXX thumbnail is decoded whole too, and a WebP's EXIF chunk is read
// by the same reader.
TEST(MetadataGuardTest, JfxxThumbnailsAndWebpChunks) {
  const std::string hugeThumbnail = JpegHeader(65000, 65000, 0xC2);
  for (const auto& [thumbnail, safe] :
       {std::pair{JpegHeader(80, 60), true}, std::pair{hugeThumbnail, false}}) {
    const std::string jpeg =
        "\xFF\xD8" + lumo::test::Segment(0xE0, std::string("JFXX\0\x10", 6) + thumbnail) +
        SmallJpeg().substr(2);
    const PictureSource source = PictureSource::Memory(jpeg.data(), jpeg.size());
    SourceBytes in(source);
    EXPECT_EQ(MetadataToHide(FIF_JPEG, in).empty(), safe);
  }
  const std::string exif = ExifBomb();
  std::string chunk = "EXIF" + std::string{char(exif.size()), 0, 0, 0} + exif;
  if (exif.size() % 2) chunk.push_back('\0');
  const std::string webp = "RIFF" + std::string{char(chunk.size() + 22), 0, 0, 0} + "WEBP" +
                           "VP8X" + std::string{10, 0, 0, 0} + std::string(10, '\0') + chunk;
  const PictureSource source = PictureSource::Memory(webp.data(), webp.size());
  SourceBytes in(source);
  const std::vector<BytePatch> hidden = MetadataToHide(FIF_WEBP, in);
  ASSERT_EQ(hidden.size(), 1u);
  std::vector<std::uint8_t> bytes(webp.begin(), webp.end());
  ApplyPatches(bytes, hidden);
  EXPECT_EQ(std::string(bytes.begin() + 30, bytes.begin() + 34), "EXIX");
}

std::string Le16(unsigned v) { return {char(v), char(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A little-endian 1 x 1 grey TIFF at offset 8 (its pixel at 8 + 2 + 12 * n
// + 4) with `extra` entries, then a second page of width x height, bare.
std::string TiffWithSecondPage(const std::vector<Entry>& extra, std::uint32_t width,
                               std::uint32_t height, const std::string& tail = "") {
  std::vector<Entry> entries = {{256, 4, 1, 1},   {257, 4, 1, 1}, {258, 3, 1, 8},
                                {259, 3, 1, 1},   {262, 3, 1, 1}, {273, 4, 1, 0},
                                {277, 3, 1, 1},   {278, 4, 1, 1}, {279, 4, 1, 1}};
  entries.insert(entries.end(), extra.begin(), extra.end());
  const std::uint32_t pixel = 8 + 2 + 12 * std::uint32_t(entries.size()) + 4;
  const std::uint32_t second = pixel + 2;
  entries[5].value = pixel;
  std::string out = "II" + Le16(42) + Le32(8) + Le16(unsigned(entries.size()));
  for (const Entry& e : entries) {
    out += Le16(e.tag) + Le16(e.type) + Le32(e.count) +
           (e.type == 3 && e.count == 1 ? Le16(e.value) + Le16(0) : Le32(e.value));
  }
  out += Le32(second) + std::string("\x80\0", 2);
  out += Le16(2) + Le16(256) + Le16(4) + Le32(1) + Le32(width) + Le16(257) + Le16(4) + Le32(1) +
         Le32(height) + Le32(0);
  return out + tail;
}

// FreeImage decodes a TIFF's "thumbnail" too (the next page when the first
// has EXIF, the first sub-directory) and reads its Photoshop resources:
// a tag leading to more than a thumbnail is renamed, the picture still shown.
TEST(MetadataGuardTest, TiffThumbnailsAndPhotoshopResources) {
  const std::string photoshopHuge = "8BIM" + Be16(1028) + std::string(2, '\0') + Be32(0x7FFFFFF0u);
  const std::string thumbnail = "8BIM" + Be16(1036) + std::string(2, '\0') + Be32(28 + 27) +
                                std::string(28, '\0') + JpegHeader(65000, 65000, 0xC2) + '\0';
  std::vector<Entry> twentySubIfds;
  for (std::uint32_t i = 0; i < 20; ++i) twentySubIfds.push_back({330, 4, 1, 2 * i});
  struct Case {
    const char* name;
    std::string tiff;
    bool hidden;
  };
  const Case cases[] = {
      {"exif and a huge second page", TiffWithSecondPage({{0x8769, 4, 1, 0}}, 60000, 60000), true},
      {"exif and a small second page", TiffWithSecondPage({{0x8769, 4, 1, 0}}, 160, 120), false},
      {"a huge second page without exif", TiffWithSecondPage({}, 60000, 60000), false},
      // Each would cost a directory's read to judge.
      {"sub-directories named at twenty offsets", TiffWithSecondPage(twentySubIfds, 1, 1), true},
      {"photoshop block larger than its tag",
       TiffWithSecondPage({{0x8649, 7, std::uint32_t(photoshopHuge.size()), 0}}, 1, 1,
                          photoshopHuge),
       true},
      {"photoshop thumbnail of 65000 x 65000",
       TiffWithSecondPage({{0x8649, 7, std::uint32_t(thumbnail.size()), 0}}, 1, 1, thumbnail),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tiff = c.tiff;
    // The Photoshop bytes stand after the second page's directory.
    if (tiff.find("8BIM") != std::string::npos) {
      const std::size_t entry = 8 + 2 + 12 * 9 + 8;  // the tenth entry's value
      const std::string at = Le32(std::uint32_t(tiff.find("8BIM")));
      tiff.replace(entry, 4, at);
    }
    const PictureSource source = PictureSource::Memory(tiff.data(), tiff.size());
    SourceBytes in(source);
    const std::vector<BytePatch> patches = MetadataToHide(FIF_TIFF, in);
    EXPECT_EQ(!patches.empty(), c.hidden);
    CImageFreeView view;
    EXPECT_TRUE(view.LoadFromMemory(L"tiff", tiff.data(), unsigned(tiff.size()), 0));
    EXPECT_EQ(view.GetWidth(), 1);
  }
}

// Reading the pages of a turn, FreeImage decodes each page's thumbnail:
// the second page's sub-directory is judged as the first page's is.
TEST(MetadataGuardTest, ALaterPagesSubDirectoryIsJudgedToo) {
  // Two 1 x 1 pages at 8 and 38, the second naming a directory at 80 of
  // side x side.
  auto file = [](std::uint32_t side) {
    auto page = [](std::vector<Entry> entries, std::uint32_t next) {
      std::string out = Le16(unsigned(entries.size()));
      for (const Entry& e : entries) out += Le16(e.tag) + Le16(e.type) + Le32(e.count) + Le32(e.value);
      return out + Le32(next);
    };
    return "II" + Le16(42) + Le32(8) + page({{256, 4, 1, 1}, {257, 4, 1, 1}}, 38) +
           page({{256, 4, 1, 1}, {257, 4, 1, 1}, {330, 4, 1, 80}}, 0) +
           page({{256, 4, 1, side}, {257, 4, 1, side}}, 0);
  };
  for (const std::uint32_t side : {160u, 20000u}) {
    const std::string tiff = file(side);
    MemoryHeaderBytes in(tiff.data(), tiff.size());
    const std::vector<BytePatch> patches = MetadataToHide(FIF_TIFF, in);
    // The SubIFDs entry of the second page, renamed.
    EXPECT_EQ(patches.size(), side > 2048 ? 2u : 0u) << side;
    if (!patches.empty()) {
      EXPECT_EQ(patches.front().offset, 38u + 2 + 2 * 12) << side;
    }
  }
}

// The page walk stops at 4096 pages and cuts the chain there: FreeImage
// reads every page when a turn is written back, so no page past the walk
// may be left for it.
TEST(MetadataGuardTest, TheTiffPageWalkCutsTheChainAfter4096Pages) {
  constexpr std::uint32_t kPages = 4100;
  constexpr std::uint32_t kPageBytes = 2 + 12 + 4;
  std::string tiff = "II" + Le16(42) + Le32(8);
  for (std::uint32_t i = 0; i < kPages; ++i) {
    const std::uint32_t next = i + 1 < kPages ? 8 + (i + 1) * kPageBytes : 0;
    tiff += Le16(1) + Le16(256) + Le16(4) + Le32(1) + Le32(1) + Le32(next);
  }
  MemoryHeaderBytes in(tiff.data(), tiff.size());
  const std::vector<BytePatch> patches = MetadataToHide(FIF_TIFF, in);
  // The 4096th page's next offset, zeroed.
  const std::uint64_t nextAt = 8 + 4095 * kPageBytes + 2 + 12;
  ASSERT_EQ(patches.size(), 4u);
  for (std::size_t b = 0; b < 4; ++b) {
    EXPECT_EQ(patches[b].offset, nextAt + b);
    EXPECT_EQ(patches[b].value, 0);
  }
}

// libtiff ends a chain at a directory of no entries; the guard and the
// size probe read the same directories, so neither goes past it.
TEST(MetadataGuardTest, AnEmptyDirectoryEndsTheChainForEveryReader) {
  // Page 1 at 8, an empty directory at 38 naming page 3 at 44, whose
  // SubIFD names a huge directory at 74.
  const std::string tiff = "II" + Le16(42) + Le32(8) + Le16(2) + Le16(256) + Le16(4) + Le32(1) + Le32(1) +
                           Le16(257) + Le16(4) + Le32(1) + Le32(1) + Le32(38) + Le16(0) + Le32(44) + Le16(2) +
                           Le16(256) + Le16(4) + Le32(1) + Le32(1) + Le16(330) + Le16(4) + Le32(1) + Le32(74) +
                           Le32(0) + Le16(2) + Le16(256) + Le16(4) + Le32(1) + Le32(60000) + Le16(257) + Le16(4) +
                           Le32(1) + Le32(60000) + Le32(0);
  ASSERT_EQ(tiff.size(), 74u + 30);
  MemoryHeaderBytes in(tiff.data(), tiff.size());
  EXPECT_TRUE(MetadataToHide(FIF_TIFF, in).empty());
  const auto pages = ProbeDeclaredPictures(HeaderFormat::kTiff, in, true);
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->frames, 1u);
}

// A Photoshop document's resources, each case handed to FreeImage after the
// guard: no thumbnail comes out, whatever the resources hold and however
// they would lead its walk astray, and the document still loads (but where
// its section ends inside a block).
TEST(MetadataGuardTest, PhotoshopResourcesAreWalkedAsFreeImageWalksThem) {
  auto resource = [](unsigned id, std::string data, const char* signature = "8BIM") {
    const std::uint32_t size = std::uint32_t(data.size());
    if (data.size() % 2) data += '\0';
    return signature + Be16(id) + std::string(2, '\0') + Be32(size) + data;
  };
  const std::string jpeg = SmallJpeg();
  auto thumbnail = [&](unsigned id) {
    return resource(id, Be32(1) + Be32(8) + Be32(8) + Be32(24) + Be32(192) + Be32(std::uint32_t(jpeg.size())) +
                            Be16(24) + Be16(1) + jpeg);
  };
  const std::string negative = "8BIM" + Be16(4000) + std::string(2, '\0') + Be32(0x80000001u);
  const std::string exifBomb = "MM" + std::string("\0\x2A", 2) + Be32(8) + Be16(0xFFFF) + std::string(24, '\0');
  struct Case {
    const char* name;
    std::string resources;
    std::size_t hidden;
    std::uint32_t section = 0;  // the section's length when not the resources'
  };
  const Case cases[] = {
      {"a small thumbnail", thumbnail(1036), 1},
      {"an old thumbnail", thumbnail(1033), 1},
      {"a thumbnail behind a size read as negative", negative + thumbnail(1036), 1},
      // 2^31 is the first size FreeImage reads as negative: the walk goes on
      // past it, not to its end.
      {"thumbnails behind a size of exactly 2^31",
       "8BIM" + Be16(4000) + std::string(2, '\0') + Be32(0x80000000u) + thumbnail(1036) + thumbnail(1033), 2},
      // FreeImage looks for the next signature four bytes on.
      {"a thumbnail behind a block of another signature", resource(4000, "abcd", "8B64") + thumbnail(1036), 1},
      {"a thumbnail eight bytes past another signature", "8B64" + std::string(8, '\x11') + thumbnail(1036), 1},
      {"a thumbnail behind a block of odd size", resource(4000, "abc") + thumbnail(1036), 1},
      {"a resolution record of the wrong size", resource(1005, "abc") + thumbnail(1033), 2},
      {"a resolution record of its size", resource(1005, std::string(16, '\1')), 0},
      {"the EXIF block FreeImage asserts on", resource(1059, "abcd"), 1},
      {"an EXIF block of 65535 entries", resource(1058, exifBomb), 1},
      {"an ICC profile", resource(1039, std::string(40, '\1')), 0},
      {"a block past the section", "8BIM" + Be16(1028) + std::string(2, '\0') + Be32(0x7FFFFFF0u), 1},
      // A block begun before the section's end is read whole.
      {"a thumbnail the section ends two bytes into", thumbnail(1036), 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string psd = "8BPS" + Be16(1) + std::string(6, '\0') + Be16(3) + Be32(16) + Be32(16) + Be16(8) +
                            Be16(3) + Be32(0) + Be32(c.section ? c.section : std::uint32_t(c.resources.size())) +
                            c.resources + Be32(0) +
                            Be16(0) + std::string(3 * 256, '\x80');
    MemoryHeaderBytes in(psd.data(), psd.size());
    const std::vector<BytePatch> patches = MetadataToHide(FIF_PSD, in);
    EXPECT_EQ(patches.size(), 2 * c.hidden);
    std::vector<std::uint8_t> handed(psd.begin(), psd.end());
    ApplyPatches(handed, patches);
    FIMEMORY* memory = FreeImage_OpenMemory(handed.data(), DWORD(handed.size()));
    FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_PSD, memory, 0);
    // A section cut inside a block leaves the layers unreadable.
    if (c.section == 0) {
      EXPECT_NE(dib, nullptr);
    }
    if (dib) {
      EXPECT_EQ(FreeImage_GetThumbnail(dib), nullptr);
      FreeImage_Unload(dib);
    }
    FreeImage_CloseMemory(memory);
  }
}

// Runs body in a child process whose address space may grow only a little
// past what this process holds now; true when it ended normally with 0.
template <class Body>
bool RunsInTightMemory(Body body) {
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t{384} << 20);
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit tight{limit, limit};
    ::setrlimit(RLIMIT_AS, &tight);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The two hostile files that took the viewer down: the EXIF bomb is shown
// (its metadata left unread), the 65000 x 65000 progressive JPEG is refused
// by its size before any decoder allocates for it; both in a process that
// could not have grown by gigabytes.
TEST(MetadataGuardTest, HostileJpegsAreHandledWithinTightMemory) {
  const fs::path folder = fs::path(::testing::TempDir()) / "hostile";
  fs::create_directories(folder);
  const fs::path bomb = folder / "bomb.jpg";
  const fs::path huge = folder / "huge.jpg";
  std::ofstream(bomb, std::ios::binary) << WithApp1(SmallJpeg(), ExifBomb());
  std::ofstream(huge, std::ios::binary)
      << JpegHeader(65000, 65000, 0xC2) + std::string(400, '\x55') + "\xFF\xD9";
  EXPECT_LT(fs::file_size(bomb), 1024u);

  EXPECT_TRUE(RunsInTightMemory([&] {
    CImageFreeView view;
    // Also as the stand-in a shown side asks for, and from memory.
    const bool shown = view.Load(bomb.wstring(), 0) && view.GetWidth() == 8 &&
                       view.GetHeight() == 8;
    CImageFreeView sized;
    const bool reduced = sized.Load(bomb.wstring(), 4u << kFirstShownSideShift);
    const std::string bytes = lumo::test::ReadBytes(bomb);
    CImageFreeView memory;
    const bool fromMemory =
        memory.LoadFromMemory(L"clip", bytes.data(), unsigned(bytes.size()), 0);
    return shown && reduced && fromMemory;
  }));
  EXPECT_TRUE(RunsInTightMemory([&] {
    CImageFreeView view;
    return !view.Load(huge.wstring(), 0) &&
           view.GetLoadFailure() == ImageFailure::kOverPixelBudget &&
           CheckPixelBudget(FIF_JPEG, PictureSource::File(huge.string()), false) ==
               ImageFailure::kOverPixelBudget;
  }));
}

// A little-endian 2 x 1 grey TIFF of the pixels 0x20 and 0xD0 whose
// Photoshop tag holds `resources`.
std::string GreyTiffWithPhotoshopTag(const std::string& resources) {
  const std::vector<Entry> entries = {
      {256, 4, 1, 2},   {257, 4, 1, 1}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
      {273, 4, 1, 134}, {277, 3, 1, 1}, {278, 4, 1, 1}, {279, 4, 1, 2},
      {0x8649, 7, std::uint32_t(resources.size()), 136}};
  std::string out = "II" + Le16(42) + Le32(8) + Le16(unsigned(entries.size()));
  for (const Entry& e : entries) {
    out += Le16(e.tag) + Le16(e.type) + Le32(e.count) +
           (e.type == 3 && e.count == 1 ? Le16(e.value) + Le16(0) : Le32(e.value));
  }
  return out + Le32(0) + "\x20\xD0" + resources;
}

// A turn written back reads the pages again through FreeImage, the metadata
// it must not read hidden as the view's decode hides it: a Photoshop block
// larger than its tag and a thumbnail of 65000 x 65000 are never read, in a
// process that could not have grown by gigabytes, and the picture is
// written turned.
TEST(MetadataGuardTest, ATurnOfAFileWithHiddenMetadataIsWrittenWithoutReadingIt) {
  const std::string blockLargerThanItsTag =
      "8BIM" + Be16(1028) + std::string(2, '\0') + Be32(0x7FFFFFF0u);
  const std::string jpeg = JpegHeader(65000, 65000, 0xC2) + std::string(400, '\x55') + "\xFF\xD9";
  std::string hugeThumbnail = "8BIM" + Be16(1036) + std::string(2, '\0') +
                              Be32(std::uint32_t(28 + jpeg.size())) + Be32(1) + Be32(65000) +
                              Be32(65000) + Be32(195000) + Be32(0) + Be32(std::uint32_t(jpeg.size())) +
                              Be16(24) + Be16(1) + jpeg;
  if (hugeThumbnail.size() % 2 != 0) hugeThumbnail += '\0';
  for (const std::string& resources : {blockLargerThanItsTag, hugeThumbnail}) {
    lumo::test::ScopedTempDir folder;
    const fs::path path = folder.WriteFile("photoshop.tif", GreyTiffWithPhotoshopTag(resources));
    EXPECT_TRUE(RunsInTightMemory([&] {
      CImageFreeView view;
      return view.Load(path.wstring(), 6) && view.RotateRight() &&
             lumo::test::CommitNow(view) == ImageFailure::kNone;
    }));
    FIBITMAP* turned = FreeImage_Load(FIF_TIFF, path.string().c_str(), 0);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(turned), 1u);
    ASSERT_EQ(FreeImage_GetHeight(turned), 2u);
    // Rows run bottom up: the left pixel is now on top.
    EXPECT_EQ(FreeImage_GetScanLine(turned, 1)[0], 0x20);
    EXPECT_EQ(FreeImage_GetScanLine(turned, 0)[0], 0xD0);
    FreeImage_Unload(turned);
  }
}

}  // namespace
}  // namespace LM::metadata_guard
