/*
 * Reads the size a picture file declares before any pixel is decoded and weighs it against the
 * pixel budgets. IdentifyPicture names the format. ReadDeclaredExtent then asks FreeImage for a
 * header-only load when the format allows one, or else runs that format's own header probe through
 * ByteReader, which reads bytes at any offset of a file or memory block. GIF is always probed by
 * hand so that every frame's size is seen. A probe that finds no header returns empty, and an
 * empty result never fits the budget.
 */
#include "render/picture_budget.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace LM {
namespace {

// Random access to the source's bytes for the header probes.
class ByteReader {
 public:
  // A file is opened once and sized by seeking to its end; a file that cannot be opened or sized
  // reads as zero bytes, so every Read on it fails.
  explicit ByteReader(const PictureSource& source) : source_(source) {
    if (!source.IsMemory()) {
      file_.reset(std::fopen(source.path.c_str(), "rb"));
      if (file_ && fseeko(file_.get(), 0, SEEK_END) == 0) {
        const off_t end = ftello(file_.get());
        size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
      }
    } else {
      size_ = source.size;
    }
  }

  std::uint64_t Size() const { return size_; }

  bool Read(std::uint64_t offset, void* out, std::size_t count) {
    // The bound is written as count > size_ - offset so that offset + count cannot overflow;
    // reading zero bytes at exactly size_ succeeds.
    if (offset > size_ || count > size_ - offset) return false;
    if (source_.IsMemory()) {
      std::memcpy(out, source_.data + offset, count);
      return true;
    }
    // Every read seeks first, so probes may read at offsets in any order.
    if (!file_ || fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, count, file_.get()) == count;
  }

  std::optional<std::uint8_t> Byte(std::uint64_t offset) {
    std::uint8_t b = 0;
    if (!Read(offset, &b, 1)) return std::nullopt;
    return b;
  }

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  // A reference: the reader must not outlive the PictureSource it was built from.
  const PictureSource& source_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::uint64_t size_ = 0;
};

std::uint32_t Be16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }
std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
// The top byte is widened to uint32_t before the 24-bit shift, so it cannot land in the sign bit
// of int.
std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

DeclaredExtent Single(std::uint64_t width, std::uint64_t height) {
  // WBMP and XBM sizes reach past 32 bits; a product that wrapped could
  // come out small and let a picture of billions of pixels through.
  const std::uint64_t pixels = width != 0 && height > UINT64_MAX / width ? UINT64_MAX
                                                                          : width * height;
  // One picture is one frame, so its largest and total counts match; 640 x 480 gives 307200 for
  // both.
  return DeclaredExtent{pixels, pixels, 1};
}

// FreeImage's GIF reader composes every frame on the logical screen, and a
// frame may be larger than that screen; the walk skips the pixel data blocks.
std::optional<DeclaredExtent> ProbeGif(ByteReader& in) {
  std::array<std::uint8_t, 13> head{};
  if (!in.Read(0, head.data(), head.size()) || std::memcmp(head.data(), "GIF", 3) != 0) {
    return std::nullopt;
  }
  // The two little-endian 16-bit values at offsets 6 and 8 give the logical screen, which sets the
  // smallest size any frame is decoded at.
  std::uint64_t canvas = std::uint64_t{Le16(&head[6])} * Le16(&head[8]);
  std::uint64_t pos = head.size();
  // When the top bit of the flags byte is set, a table of 3-byte entries follows, 2 << (flags & 7)
  // of them; flags 0xF7 gives 256 entries, or 768 bytes.
  if (head[10] & 0x80) pos += 3u * (2u << (head[10] & 7));

  // A sub-block is a length byte followed by that many bytes, and a zero length ends the run;
  // false means the bytes ran out first.
  auto skipSubBlocks = [&]() -> bool {
    for (;;) {
      const auto len = in.Byte(pos);
      if (!len) return false;
      pos += 1 + *len;
      if (*len == 0) return true;
    }
  };

  std::uint64_t frames = 0;
  std::uint64_t largest = canvas;
  for (;;) {
    const auto kind = in.Byte(pos);
    if (!kind || *kind == 0x3B) break;  // a missing trailer is common and harmless
    // A block marked 0x21 is skipped: its two leading bytes, then its sub-blocks.
    if (*kind == 0x21) {
      pos += 2;
      if (!skipSubBlocks()) break;
    } else if (*kind == 0x2C) {
      std::array<std::uint8_t, 10> desc{};
      if (!in.Read(pos, desc.data(), desc.size())) break;
      // A block marked 0x2C is counted as a frame, and its width and height at offsets 5 and 7 of
      // the 10-byte descriptor may exceed the screen, hence the max.
      largest = std::max(largest, std::uint64_t{Le16(&desc[5])} * Le16(&desc[7]));
      pos += desc.size();
      if (desc[9] & 0x80) pos += 3u * (2u << (desc[9] & 7));
      pos += 1;  // LZW minimum code size
      ++frames;
      if (!skipSubBlocks()) break;
    } else {
      // Any other byte ends the walk, and the frames counted so far still stand.
      break;
    }
  }
  // A header with no frame after it is refused.
  if (frames == 0) return std::nullopt;
  // Every frame is composed at the largest size, so 3 frames on a 100 x 100 screen give 10000 and
  // 30000.
  return DeclaredExtent{largest, largest * frames, frames};
}

std::optional<DeclaredExtent> ProbeDds(ByteReader& in) {
  std::array<std::uint8_t, 20> h{};
  if (!in.Read(0, h.data(), h.size()) || std::memcmp(h.data(), "DDS ", 4) != 0) return std::nullopt;
  // Height is read at offset 12 and width at 16, and Single takes them width first.
  return Single(Le32(&h[16]), Le32(&h[12]));
}

std::optional<DeclaredExtent> ProbeSgi(ByteReader& in) {
  std::array<std::uint8_t, 12> h{};
  // The file must open with the big-endian value 474, and width and height follow at offsets 6 and
  // 8.
  if (!in.Read(0, h.data(), h.size()) || Be16(&h[0]) != 474) return std::nullopt;
  return Single(Be16(&h[6]), Be16(&h[8]));
}

// WBMP sizes are multi-byte integers: seven bits a byte, high bit continues.
std::optional<DeclaredExtent> ProbeWbmp(ByteReader& in) {
  std::uint64_t pos = 0;
  auto number = [&]() -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    // At most five bytes (35 bits) are read, and a fifth byte still flagged as continuing makes
    // the header unreadable; the bytes 0x81 0x00 give 128.
    for (int i = 0; i < 5; ++i) {
      const auto b = in.Byte(pos++);
      if (!b) return std::nullopt;
      value = (value << 7) | (*b & 0x7F);
      if (!(*b & 0x80)) return value;
    }
    return std::nullopt;
  };
  const auto type = number();
  // Only type 0 is accepted, and the byte after it must have its top bit clear.
  if (!type || *type != 0) return std::nullopt;
  const auto fixHeader = in.Byte(pos++);
  if (!fixHeader || (*fixHeader & 0x80)) return std::nullopt;
  const auto width = number();
  const auto height = number();
  if (!width || !height) return std::nullopt;
  return Single(*width, *height);
}

// A JPEG 2000 codestream: SIZ follows the SOC marker.
std::optional<DeclaredExtent> ProbeCodestream(ByteReader& in, std::uint64_t at) {
  std::array<std::uint8_t, 24> h{};
  if (!in.Read(at, h.data(), h.size()) || Be16(&h[0]) != 0xFF4F || Be16(&h[2]) != 0xFF51) {
    return std::nullopt;
  }
  // The picture spans the extents xs and ys less the offsets xo and yo; for example, xs 1000 with
  // xo 200 gives a width of 800.
  const std::uint32_t xs = Be32(&h[8]), ys = Be32(&h[12]), xo = Be32(&h[16]), yo = Be32(&h[20]);
  // An offset at or past its extent would wrap the unsigned subtraction, so such a header is
  // refused.
  if (xo >= xs || yo >= ys) return std::nullopt;
  return Single(xs - xo, ys - yo);
}

// JP2 boxes: the image header box sits in the header super box; the
// codestream's own size is checked as well, as the decoder trusts it.
std::optional<DeclaredExtent> ProbeJp2(ByteReader& in) {
  std::optional<DeclaredExtent> found;
  auto walk = [&](auto&& self, std::uint64_t pos, std::uint64_t end, int depth) -> void {
    // Nesting stops at depth 3, which bounds the recursion on crafted files.
    while (pos + 8 <= end && depth < 3) {
      std::array<std::uint8_t, 16> b{};
      if (!in.Read(pos, b.data(), 8)) return;
      std::uint64_t len = Be32(&b[0]);
      std::uint64_t header = 8;
      // A length of 1 means a 64-bit length follows the type, making the header 16 bytes; a length
      // of 0 means the box runs to end.
      if (len == 1) {
        if (!in.Read(pos + 8, &b[8], 8)) return;
        len = (std::uint64_t{Be32(&b[8])} << 32) | Be32(&b[12]);
        header = 16;
      } else if (len == 0) {
        len = end - pos;
      }
      // Every accepted box is at least its own header long, so pos always moves forward, and a box
      // reaching past end stops this level.
      if (len < header || len > end - pos) return;
      if (std::memcmp(&b[4], "jp2h", 4) == 0) {
        self(self, pos + header, pos + len, depth + 1);
      } else if (std::memcmp(&b[4], "ihdr", 4) == 0) {
        std::array<std::uint8_t, 8> ih{};
        if (!in.Read(pos + header, ih.data(), ih.size())) return;
        // The image header stores height before width.
        const DeclaredExtent e = Single(Be32(&ih[4]), Be32(&ih[0]));
        // When both the image header and the codestream are seen, the larger size is kept, so a
        // codestream declaring more than the header is still caught.
        if (!found || e.largestFrame > found->largestFrame) found = e;
      } else if (std::memcmp(&b[4], "jp2c", 4) == 0) {
        const auto e = ProbeCodestream(in, pos + header);
        if (e && (!found || e->largestFrame > found->largestFrame)) found = e;
      }
      pos += len;
    }
  };
  walk(walk, 0, in.Size(), 0);
  return found;
}

// MNG and JNG: the file header, then the first embedded picture, whose own
// header the decoder follows.
std::optional<DeclaredExtent> ProbePngChunks(ByteReader& in) {
  std::uint64_t largest = 0;
  bool seen = false;
  // Chunks begin after the 8-byte signature; each holds a 4-byte length, a 4-byte type, its data
  // and a 4-byte check value, hence 12 + len per step, for at most 4096 steps.
  std::uint64_t pos = 8;
  for (int i = 0; i < 4096; ++i) {
    std::array<std::uint8_t, 16> c{};
    if (!in.Read(pos, c.data(), c.size())) break;
    const std::uint32_t len = Be32(&c[0]);
    if (std::memcmp(&c[4], "MHDR", 4) == 0 || std::memcmp(&c[4], "IHDR", 4) == 0 ||
        std::memcmp(&c[4], "JHDR", 4) == 0) {
      largest = std::max(largest, std::uint64_t{Be32(&c[8])} * Be32(&c[12]));
      seen = true;
      // The file header alone does not end the walk, but the first embedded picture header does,
      // and the larger of the two sizes is kept.
      if (std::memcmp(&c[4], "MHDR", 4) != 0) break;
    }
    if (std::memcmp(&c[4], "IEND", 4) == 0 || std::memcmp(&c[4], "MEND", 4) == 0) break;
    pos += 12 + std::uint64_t{len};
  }
  if (!seen) return std::nullopt;
  // The result counts one frame, however many pictures the file holds.
  return DeclaredExtent{largest, largest, 1};
}

std::optional<DeclaredExtent> ProbeIff(ByteReader& in) {
  // Chunks begin after the 12-byte file header; each has 8 bytes of type and length, then data
  // padded to an even size, so a length of 5 advances 14 bytes.
  std::uint64_t pos = 12;
  for (int i = 0; i < 4096; ++i) {
    std::array<std::uint8_t, 12> c{};
    if (!in.Read(pos, c.data(), c.size())) break;
    const std::uint32_t len = Be32(&c[4]);
    // The width and height are big-endian 16-bit values at the start of the chunk's data.
    if (std::memcmp(&c[0], "BMHD", 4) == 0) return Single(Be16(&c[8]), Be16(&c[10]));
    pos += 8 + std::uint64_t{len} + (len & 1);
  }
  return std::nullopt;
}

// A PICT may carry a 512-byte preamble before its frame; both readings must fit.
std::optional<DeclaredExtent> ProbePict(ByteReader& in) {
  std::optional<DeclaredExtent> result;
  for (std::uint64_t at : {std::uint64_t{0}, std::uint64_t{512}}) {
    std::array<std::uint8_t, 10> h{};
    if (!in.Read(at, h.data(), h.size())) continue;
    // After a 2-byte field come top, left, bottom and right as signed 16-bit values; left -10 and
    // right 90 give a width of 100, and a reversed side gives 0.
    const auto top = static_cast<std::int16_t>(Be16(&h[2]));
    const auto left = static_cast<std::int16_t>(Be16(&h[4]));
    const auto bottom = static_cast<std::int16_t>(Be16(&h[6]));
    const auto right = static_cast<std::int16_t>(Be16(&h[8]));
    const std::uint64_t w = right > left ? right - left : 0;
    const std::uint64_t h2 = bottom > top ? bottom - top : 0;
    const DeclaredExtent e = Single(w, h2);
    // The reading at 0 and the reading at 512 are both taken, and the larger one is kept.
    if (!result || e.largestFrame > result->largestFrame) result = e;
  }
  return result;
}

// XBM is C text: "#define name_width 16" and "#define name_height 16".
std::optional<DeclaredExtent> ProbeXbm(ByteReader& in) {
  // At most the first 4096 bytes are read, plus a zero byte that stops strstr inside the buffer.
  std::vector<char> text(static_cast<std::size_t>(std::min<std::uint64_t>(in.Size(), 4096)) + 1, 0);
  if (!in.Read(0, text.data(), text.size() - 1)) return std::nullopt;
  auto number = [&](const char* suffix) -> std::optional<std::uint64_t> {
    const char* at = std::strstr(text.data(), suffix);
    if (!at) return std::nullopt;
    at += std::strlen(suffix);
    while (*at == ' ' || *at == '\t') ++at;
    std::uint64_t value = 0;
    int digits = 0;
    // At most 12 digits are taken, which keeps the value below 10^12 and rules out overflow.
    for (; *at >= '0' && *at <= '9' && digits < 12; ++at, ++digits) value = value * 10 + (*at - '0');
    if (digits == 0) return std::nullopt;
    return value;
  };
  const auto width = number("_width");
  const auto height = number("_height");
  if (!width || !height) return std::nullopt;
  return Single(*width, *height);
}

// Header-only decode through FreeImage itself, page by page when asked.
std::optional<DeclaredExtent> ReadHeaderOnly(FREE_IMAGE_FORMAT fif, const PictureSource& source,
                                             bool allFrames) {
  // A memory source gets a FreeImage stream over the caller's bytes, and every path after this
  // point closes it.
  FIMEMORY* memory = nullptr;
  if (source.IsMemory()) {
    memory = FreeImage_OpenMemory(const_cast<BYTE*>(source.data), static_cast<DWORD>(source.size));
    if (!memory) return std::nullopt;
  }
  std::optional<DeclaredExtent> result;
  // Only ICO and TIFF are read page by page, and only when allFrames is set; anything else loads
  // one header.
  const bool multi = allFrames && FreeImage_FIFSupportsReading(fif) &&
                     (fif == FIF_ICO || fif == FIF_TIFF);
  if (multi) {
    FIMULTIBITMAP* pages =
        memory ? FreeImage_LoadMultiBitmapFromMemory(fif, memory, FIF_LOAD_NOPIXELS)
               : FreeImage_OpenMultiBitmap(fif, source.path.c_str(), FALSE, TRUE, FALSE,
                                           FIF_LOAD_NOPIXELS);
    if (pages) {
      DeclaredExtent e;
      int count = FreeImage_GetPageCount(pages);
      // Every image takes 16 bytes of its file at least (an icon's directory
      // entry, a TIFF directory of one tag); a count past that is damage, and
      // FreeImage would set up each page it claims.
      if (count > 0 && static_cast<std::uint64_t>(count) > ByteReader(source).Size() / 16) count = 0;
      for (int i = 0; i < count; ++i) {
        FIBITMAP* page = FreeImage_LockPage(pages, i);
        // A page that fails to lock empties the whole result instead of leaving a partial count.
        if (!page) {
          e.frames = 0;
          break;
        }
        const std::uint64_t px =
            std::uint64_t{FreeImage_GetWidth(page)} * FreeImage_GetHeight(page);
        // FALSE writes nothing back to the source.
        FreeImage_UnlockPage(pages, page, FALSE);
        e.largestFrame = std::max(e.largestFrame, px);
        e.allFrames += px;
        ++e.frames;
      }
      FreeImage_CloseMultiBitmap(pages, 0);
      if (e.frames > 0) result = e;
    }
  } else {
    FIBITMAP* header = memory ? FreeImage_LoadFromMemory(fif, memory, FIF_LOAD_NOPIXELS)
                              : FreeImage_Load(fif, source.path.c_str(), FIF_LOAD_NOPIXELS);
    if (header) {
      result = Single(FreeImage_GetWidth(header), FreeImage_GetHeight(header));
      FreeImage_Unload(header);
    }
  }
  if (memory) FreeImage_CloseMemory(memory);
  return result;
}

}  // namespace

FREE_IMAGE_FORMAT IdentifyPicture(const PictureSource& source) {
  if (source.IsMemory()) {
    // An empty memory block is refused before FreeImage sees it.
    if (source.size == 0) return FIF_UNKNOWN;
    FIMEMORY* memory =
        FreeImage_OpenMemory(const_cast<BYTE*>(source.data), static_cast<DWORD>(source.size));
    if (!memory) return FIF_UNKNOWN;
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(memory, 0);
    FreeImage_CloseMemory(memory);
    return fif;
  }
  if (source.path.empty()) return FIF_UNKNOWN;
  return FreeImage_GetFileType(source.path.c_str(), 0);
}

std::optional<DeclaredExtent> ReadDeclaredExtent(FREE_IMAGE_FORMAT fif, const PictureSource& source,
                                                 bool allFrames) {
  if (fif == FIF_UNKNOWN) return std::nullopt;
  if (fif == FIF_GIF) {
    ByteReader in(source);
    auto e = ProbeGif(in);
    // A single picture is decoded from the first frame only.
    if (e && !allFrames) e = DeclaredExtent{e->largestFrame, e->largestFrame, 1};
    return e;
  }
  // Formats that FreeImage can load without pixels take that route, and the hand probes below
  // serve the rest.
  if (FreeImage_FIFSupportsNoPixels(fif)) return ReadHeaderOnly(fif, source, allFrames);
  ByteReader in(source);
  switch (fif) {
    case FIF_DDS: return ProbeDds(in);
    case FIF_SGI: return ProbeSgi(in);
    case FIF_WBMP: return ProbeWbmp(in);
    case FIF_J2K: return ProbeCodestream(in, 0);
    case FIF_JP2: return ProbeJp2(in);
    case FIF_MNG: return ProbePngChunks(in);
    case FIF_IFF: return ProbeIff(in);
    case FIF_PICT: return ProbePict(in);
    case FIF_XBM: return ProbeXbm(in);
    case FIF_KOALA: return Single(320, 200);  // the format has one size
    // Any other format has no size to read here, so it never fits the budget.
    default: return std::nullopt;
  }
}

bool FitsPixelBudget(const DeclaredExtent& extent) {
  // A zero-pixel frame is refused as well; 16384 x 8192 is exactly 2^27 and fits, while one more
  // row does not.
  return extent.largestFrame > 0 && extent.largestFrame <= kMaxPicturePixels &&
         extent.allFrames <= kMaxAnimationPixels;
}

bool FitsPixelBudget(FREE_IMAGE_FORMAT fif, const PictureSource& source, bool allFrames) {
  const auto extent = ReadDeclaredExtent(fif, source, allFrames);
  return extent && FitsPixelBudget(*extent);
}

}  // namespace LM
