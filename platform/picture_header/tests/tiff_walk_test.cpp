// The TIFF walk reads each directory once, whatever the directories name,
// and no more of the file than a bound, so a file built to make it queue or
// read directories over and over is answered at once.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/picture_header/file_budget.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_probes.h"
#include "tests/support/tiff_directory_bomb.h"

namespace LM {
namespace {

// Memory windows that count what the walk asks for.
class CountedBytes final : public HeaderBytes {
 public:
  explicit CountedBytes(const std::string& bytes) : bytes_(bytes.data(), bytes.size()) {}
  std::uint64_t Size() const override { return bytes_.Size(); }
  base::ByteReader At(std::uint64_t offset, std::size_t count) override {
    base::ByteReader window = bytes_.At(offset, count);
    read += window.size();
    ++windows;
    return window;
  }
  std::uint64_t read = 0;
  std::uint64_t windows = 0;

 private:
  MemoryHeaderBytes bytes_;
};

TEST(TiffWalk, DirectoriesNamingEachOtherAreReadOnceWithinABound) {
  struct Bomb {
    unsigned directories, entries;
  };
  // Every directory named from every directory; the larger one holds more
  // entries than a walk may read.
  for (const Bomb b : {Bomb{4096, 64}, Bomb{4096, 512}}) {
    const std::string file = lumo::test::TiffDirectoryBomb(b.directories, b.entries);
    const std::string what = std::to_string(b.directories) + " x " + std::to_string(b.entries);
    CountedBytes in(file);
    const auto contents = ReadTiffContents(in);
    ASSERT_TRUE(contents) << what;
    EXPECT_EQ(contents->pages.frames, 1u) << what;
    // Each directory below the page is a pixel, counted once.
    EXPECT_GE(contents->childPixels, 1u) << what;
    EXPECT_LE(contents->childPixels, std::uint64_t{b.directories - 1}) << what;
    // Queued without a check, the directories' offsets were read and
    // kept 16 million times.
    EXPECT_LT(in.read, std::uint64_t{16} << 20) << what;
    EXPECT_LT(in.windows, 200000u) << what;

    CountedBytes probed(file);
    const auto page = ProbeTiffHeader(probed, true);
    ASSERT_TRUE(page) << what;
    EXPECT_EQ(page->largestFrame, 1u) << what;
    EXPECT_TRUE(HeaderFileBudget(HeaderFormat::kTiff, probed)) << what;
  }
}

// A sub-picture named again and again (by every SubIFDs value and by the
// Exif entry) is one picture: counted once, the file's budget is the one
// of the file naming it once, and the list of names.
TEST(TiffWalk, ASubPictureNamedManyTimesIsCountedOnce) {
  using lumo::test::TiffBombEntry;
  using lumo::test::TiffBombLe16;
  using lumo::test::TiffBombLe32;
  auto file = [](unsigned names) {
    // The header, the list of names, the page, then a 4000 x 3000 child.
    const std::uint32_t listAt = 8, pageAt = listAt + 4 * names;
    const std::uint32_t childAt = pageAt + 2 + 4 * 12 + 4;
    std::string out = std::string("II*\0", 4) + TiffBombLe32(pageAt);
    for (unsigned i = 0; i < names; ++i) out += TiffBombLe32(childAt);
    out += TiffBombLe16(4) + TiffBombEntry(256, 3, 1, 16) + TiffBombEntry(257, 3, 1, 16) +
           (names == 1 ? TiffBombEntry(330, 4, 1, childAt) : TiffBombEntry(330, 4, names, listAt)) +
           TiffBombEntry(34665, 4, 1, childAt) + TiffBombLe32(0);
    return out + TiffBombLe16(2) + TiffBombEntry(256, 3, 1, 4000) + TiffBombEntry(257, 3, 1, 3000) +
           TiffBombLe32(0);
  };
  const std::string once = file(1), many = file(64);
  MemoryHeaderBytes onceIn(once.data(), once.size()), manyIn(many.data(), many.size());
  const auto contents = ReadTiffContents(manyIn);
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->childPixels, 4000u * 3000u);
  const auto onceBudget = HeaderFileBudget(HeaderFormat::kTiff, onceIn);
  ASSERT_TRUE(onceBudget);
  EXPECT_EQ(HeaderFileBudget(HeaderFormat::kTiff, manyIn), *onceBudget + 64 * 4);
}

// A chain of pages that together hold more entries than a walk may read is
// refused; the same pages fewer are counted, each once, a loop ending them.
TEST(TiffWalk, APageChainPastTheEntriesAWalkMayReadIsRefused) {
  auto chain = [](unsigned pages, unsigned entries, bool loop) {
    const std::uint32_t bytes = 2 + entries * 12 + 4;
    std::string file = std::string("II*\0", 4) + lumo::test::TiffBombLe32(8);
    for (unsigned p = 0; p < pages; ++p) {
      std::string dir = lumo::test::TiffBombLe16(entries) + lumo::test::TiffBombEntry(256, 3, 1, 2) +
                        lumo::test::TiffBombEntry(257, 3, 1, 3);
      for (unsigned e = 2; e < entries; ++e) dir += lumo::test::TiffBombEntry(270, 2, 1, 0);
      const std::uint32_t next = p + 1 < pages ? 8 + (p + 1) * bytes : loop ? 8 : 0;
      file += dir + lumo::test::TiffBombLe32(next);
    }
    return file;
  };
  struct Case {
    const char* name;
    std::string file;
    std::uint64_t frames;  // 0: refused
  };
  const Case cases[] = {
      {"300 pages of 1000 entries", chain(300, 1000, false), 0},
      {"2000 pages of 20 entries", chain(2000, 20, false), 2000},
      {"50 pages of 1000 entries in a loop", chain(50, 1000, true), 50},
  };
  for (const Case& c : cases) {
    MemoryHeaderBytes in(c.file.data(), c.file.size());
    const auto pages = ProbeTiffHeader(in, true);
    EXPECT_EQ(pages ? pages->frames : 0, c.frames) << c.name;
    if (pages) {
      EXPECT_EQ(pages->allFrames, 6 * c.frames) << c.name;
    }
    // The first page alone is always within the walk's bound.
    const auto first = ProbeTiffHeader(in, false);
    EXPECT_TRUE(first && first->frames == 1) << c.name;
  }
}

}  // namespace
}  // namespace LM
