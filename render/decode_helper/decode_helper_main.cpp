// Lumodecode: decodes one picture from standard input with FreeImage and
// writes it to standard output as 32-bit BGRA rows (see
// render/decode/decoded_pixels_format.h). The viewer runs the decoders it does not
// trust with damaged files here, so that a crash, an endless loop or a runaway
// allocation ends this process and not the viewer.
//
//   Lumodecode --format=N [--header] [--cpu=S] [--as=BYTES]

#include <FreeImage.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "render/shared/float_picture.h"
#include "platform/win/os/limited_child.h"
#include "render/decode_helper/bmp_library_form.h"
#include "render/decode/bmp_fields_decode.h"
#include "render/decode_helper/helper_header_checks.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/header_probes.h"
#include "platform/picture_header/pfm_rows.h"
#include "platform/picture_header/plain_pbm_bits.h"
#include "render/decode_helper/dds_block_sides.h"
#include "render/decode_helper/dds_pixels.h"
#include "render/decode_helper/jpeg2000_precision.h"
#include "render/decode_helper/psd_composite.h"
#include "render/decode_helper/helper_decode_flags.h"
#include "render/decode_helper/helper_orientation.h"
#include "render/decode_helper/jxr_bitmap.h"
#include "render/decode_helper/sgi_wide_samples.h"
#include "render/decode_helper/pcd_base.h"
#include "render/decode_helper/pfm_picture_out.h"
#include "render/decode_helper/ilbm_ham.h"
#include "render/decode_helper/pcx_planes.h"
#include "render/decode_helper/plain_netpbm_samples.h"
#include "render/decode_helper/sun_colour_map.h"
#include "render/decode_helper/sun_true_colour.h"
#include "render/decode_helper/tga_grey_alpha.h"
#include "render/decode_helper/webp_first_frame.h"
#include "render/decode_helper/xpm_none_pixels.h"
#include "render/decode/decode_peak.h"
#include "render/decode/decoded_pixels_format.h"
#include "render/decode/format_file_budget.h"
#include "platform/picture_header/gif_blocks.h"
#include "render/decode/icon_picture.h"
#include "platform/picture_file/guarded_reads.h"
#include "platform/picture_file/metadata_guard.h"
#include "render/decode/packed_pixels.h"
#include "render/decode/png_grey_key.h"
#include "render/decode/tiff_float_pages.h"
#include "render/decode/tiff_grey_pages.h"
#include "render/decode/tiff_read_errors.h"
#include "render/decode/tiff_page_decode.h"

namespace {

// Input that is no regular file (a pipe) is read whole into memory, up to
// kHelperWholeInputBytes: the decoders seek, and only a file can be read
// where they seek.
constexpr std::uint64_t kMaxInputBytes = LM::kHelperWholeInputBytes;

enum class ReadEnd { kWhole, kPastLimit, kFailed };

// Reads the input whole, at most `limit` bytes.
ReadEnd ReadAll(int fd, std::vector<BYTE>& bytes, std::uint64_t limit) {
  BYTE chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) return ReadEnd::kWhole;
    if (got < 0) return ReadEnd::kFailed;
    if (bytes.size() + static_cast<std::uint64_t>(got) > limit) return ReadEnd::kPastLimit;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

// The decoder's answer when it returned no picture: short of memory when
// the picture its header declares and its 32-bit copy cannot be had now
// (the decoder has freed what it took), else the file is damaged.
bool MemoryWasShort(std::uint64_t declaredPixels, unsigned bitsPerPixel) {
  if (declaredPixels == 0) return false;
  const std::uint64_t perPixel = std::max(bitsPerPixel, 32u) / 8 + 4;
  if (declaredPixels > UINT64_MAX / perPixel) return true;
  void* room = std::malloc(static_cast<std::size_t>(declaredPixels * perPixel));
  if (!room) return true;
  std::free(room);
  return false;
}

// What the library decodes a pixel of the format to where its header alone
// does not say: the Radiance reader reads no header alone, and decodes to
// three floats a pixel.
unsigned BitsDecodedTo(FREE_IMAGE_FORMAT fif) { return fif == FIF_HDR ? 96 : 32; }

// A library that throws for memory it could not get, past every catch, ends
// here: memory is short, and the viewer says so.
[[noreturn]] void OnTerminate() {
  try {
    if (std::current_exception()) std::rethrow_exception(std::current_exception());
  } catch (const std::bad_alloc&) {
    _exit(LM::kDecodeHelperOutOfMemory);
  } catch (...) {
  }
  _exit(LM::kDecodeHelperNotDecodable);
}

bool IsNetpbmFormat(FREE_IMAGE_FORMAT fif) {
  return fif == FIF_PBM || fif == FIF_PGM || fif == FIF_PPM || fif == FIF_PBMRAW || fif == FIF_PGMRAW ||
         fif == FIF_PPMRAW;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd, at, size);
    if (put <= 0) return false;
    at += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// Sixteen-bit grey over its whole range, as a grey 32-bit bitmap: FreeImage's
// standard conversion would stretch it from its darkest to its lightest
// sample.
FIBITMAP* WideGreyTo32Bits(FIBITMAP* dib) {
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  FIBITMAP* out = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 32);
  if (!out) return nullptr;
  for (unsigned y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const WORD*>(FreeImage_GetScanLine(dib, static_cast<int>(y)));
    BYTE* row = FreeImage_GetScanLine(out, static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x, row += 4) {
      const auto grey = static_cast<BYTE>((std::uint32_t{in[x]} * 255 + 32767) / 65535);
      row[FI_RGBA_RED] = row[FI_RGBA_GREEN] = row[FI_RGBA_BLUE] = grey;
      row[FI_RGBA_ALPHA] = 0xFF;
    }
  }
  return out;
}

// Any picture FreeImage decodes, as a 32-bit bitmap.
FIBITMAP* ToBgra32(FIBITMAP* dib, FREE_IMAGE_FORMAT fif) {
  switch (FreeImage_GetImageType(dib)) {
    case FIT_UINT16:
      return WideGreyTo32Bits(dib);
    case FIT_BITMAP:
      if (FIBITMAP* wide = LM::WidenedPackedCopy(dib)) {
        FIBITMAP* result = FreeImage_ConvertTo32Bits(wide);
        FreeImage_Unload(wide);
        return result;
      }
      return FreeImage_ConvertTo32Bits(dib);
    case FIT_RGB16:
    case FIT_RGBA16:
      return FreeImage_ConvertTo32Bits(dib);
    case FIT_FLOAT:
    case FIT_RGBF:
    case FIT_RGBAF:
      return LM::FloatPictureTo32Bits(dib, LM::StoresLinearLight(fif));
    default:
      break;
  }
  FIBITMAP* standard = FreeImage_ConvertToStandardType(dib, TRUE);
  if (!standard) return nullptr;
  FIBITMAP* result = FreeImage_ConvertTo32Bits(standard);
  FreeImage_Unload(standard);
  return result;
}

// A float picture handed on as 32-bit rows mapped one at a time: its
// 32-bit copy whole beside it would be a third more again at its peak (a
// 7000 x 7000 OpenEXR picture: 588 MB of floats and 196 MB of copy). Rows
// go out in the order the plain road writes its turned copy's scan lines.
bool WriteFloatRows(FIBITMAP* dib, bool linearLight, bool flipRows) {
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  std::vector<BYTE> row(std::size_t{width} * 4);
  for (unsigned y = 0; y < height; ++y) {
    LM::FloatRowTo32Bits(dib, flipRows ? height - 1 - y : y, linearLight, row.data());
    if (!WriteAll(STDOUT_FILENO, row.data(), row.size())) return false;
  }
  return true;
}

// The pixels `mask` marks made transparent; a mask of another size is none.
void ClearPixels(const std::vector<std::uint8_t>& mask, FIBITMAP* bgra) {
  const unsigned width = FreeImage_GetWidth(bgra), height = FreeImage_GetHeight(bgra);
  if (mask.size() != std::size_t{width} * height) return;
  for (unsigned y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(bgra, static_cast<int>(height - 1 - y));
    for (unsigned x = 0; x < width; ++x) {
      if (mask[std::size_t{y} * width + x]) row[x * 4 + FI_RGBA_ALPHA] = 0;
    }
  }
}

// A GIF's first frame as the viewer shows it: composed on the logical
// screen, transparent where no image reaches, not the first image alone at
// its own size. FreeImage composes only files whose images all lie inside
// the screen: for the others its composing reader writes past the screen's
// pixels, and they are read as stored.
int StillGifFlags(FREE_IMAGE_FORMAT fif, LM::HeaderBytes& in, int loadFlags) {
  if (fif != FIF_GIF || loadFlags != 0 || in.Size() > LM::kMaxGifFileBytes) return loadFlags;
  base::ByteReader bytes = in.At(0, static_cast<std::size_t>(in.Size()));
  const std::optional<LM::GifLayout> layout = LM::ReadGifLayout(bytes.current(), bytes.remaining());
  return layout && layout->imagesInsideScreen ? GIF_PLAYBACK : loadFlags;
}

// A library that asserts on a damaged file aborts; the picture is then one
// this helper cannot decode, and it says so rather than dying on a signal.
void NotDecodableOnAbort(int) { _exit(LM::kDecodeHelperNotDecodable); }

// A PFM is read here as its rows are written (pfm_picture_out.h): its
// header, and its bytes when they came whole (input that is no regular file).
struct PfmInput {
  LM::PfmLayout layout;
  std::uint64_t fileSize = 0;
  std::vector<BYTE> whole;
};

// The picture as the decoder made it, or the helper's exit code.
struct Decoded {
  Decoded() = default;
  Decoded(FIBITMAP* decoded, int code, LM::HelperTurn turned, std::vector<std::uint8_t> clear = {})
      : dib(decoded), refusal(code), turn(turned), clearPixels(std::move(clear)) {}

  FIBITMAP* dib = nullptr;
  int refusal = 0;
  LM::HelperTurn turn;
  std::vector<std::uint8_t> clearPixels;  // rows top first, 1: transparent
  std::optional<PfmInput> pfm;  // read by our own reader instead
};

// A PFM, by our own reader, once its header is read whole. `in` may look
// at the bytes `whole` takes over (a vector's move keeps its buffer).
Decoded PfmHere(LM::HeaderBytes& in, std::vector<BYTE> whole) {
  Decoded decoded;
  const std::optional<LM::PfmLayout> layout = LM::ReadPfmLayout(in);
  if (!layout) {
    decoded.refusal = LM::kDecodeHelperNotDecodable;
    return decoded;
  }
  decoded.pfm = PfmInput{*layout, in.Size(), std::move(whole)};
  return decoded;
}

// Its rows read from where they came and written as they are read.
int WritePfm(const PfmInput& pfm, bool headerOnly) {
  LM::DescriptorHeaderBytes file(STDIN_FILENO, pfm.fileSize);
  LM::MemoryHeaderBytes whole(pfm.whole.data(), pfm.whole.size());
  LM::HeaderBytes& in = pfm.whole.empty() ? static_cast<LM::HeaderBytes&>(file) : whole;
  try {
    return LM::WritePfmPicture(in, pfm.layout, headerOnly, STDOUT_FILENO);
  } catch (const std::bad_alloc&) {
    return LM::kDecodeHelperOutOfMemory;
  }
}

// libtiff's errors while a TIFF is decoded that say a strip or tile could
// not be read or decoded (tiff_read_errors.h), which FreeImage shows black
// all the same.
int g_tiffReadErrors = 0;

void CountTiffReadError(const char* module, const char*, va_list) {
  if (LM::IsTiffPixelReadError(module)) ++g_tiffReadErrors;
}

// FreeImage's reading of a TIFF grey page it gets wrong (none, for some),
// or of a 64-bit float colour page it refuses, replaced by our own reading
// of its samples; kept when that reading fails.
void ReadGreyPageHere(FIBITMAP*& dib, const LM::TiffPageStorage& page, LM::HeaderBytes& in) {
  FIBITMAP* own = nullptr;
  // What FreeImage could not read of a page read here again is no damage:
  // only our own reading's errors count.
  const int beforeOwnRead = g_tiffReadErrors;
  if (LM::TiffFloatPageReadHere(page) && !dib) {
    own = LM::DecodeTiffFloatPage(in);
  } else if (LM::TiffGreyPageReadHere(page)) {
    own = LM::DecodeTiffGreyPage(in);
  }
  if (!own) return;
  g_tiffReadErrors -= beforeOwnRead;
  if (dib) FreeImage_Unload(dib);
  dib = own;
}

// What FreeImage's reading of a PSD's composite or of a JPEG 2000 of more
// than 8 bits leaves wrong, mended in place.
void MendLibraryPicture(FREE_IMAGE_FORMAT fif, FIBITMAP* dib, LM::HeaderBytes& in) {
  if (!dib) return;
  if (fif == FIF_PSD) LM::MendPsdComposite(dib, in);
  if (fif == FIF_JP2 || fif == FIF_J2K) {
    if (const std::optional<unsigned> bits = LM::Jpeg2000Precision(in)) LM::StretchToPrecision(dib, *bits);
  }
}

// JPEG XR goes to its own library (see jxr_bitmap.h): the FreeImage here
// reads none of it.
Decoded FromJxr(LM::JxrBitmap bitmap) { return {bitmap.dib, bitmap.refusal, {}}; }

// A BMP of packed pixels, by our own reader (bmp_fields.h); none for
// another BMP.
std::optional<Decoded> DecodeBmpFieldsHere(LM::HeaderBytes& in, bool headerOnly) {
  const std::optional<LM::BmpFields> fields = LM::ReadBmpFields(in);
  if (!fields) return std::nullopt;
  FIBITMAP* dib = LM::DecodeBmpFields(in, *fields, headerOnly);
  if (dib) return Decoded{dib, 0, {}};
  return Decoded{nullptr,
                 MemoryWasShort(std::uint64_t{fields->width} * fields->height, 32) ? LM::kDecodeHelperOutOfMemory
                                                                                   : LM::kDecodeHelperNotDecodable,
                 {}};
}

// Bytes held in memory: their row order looked at (and a Radiance
// resolution line put in the standard order) before the library reads them.
Decoded DecodeBytes(FREE_IMAGE_FORMAT fif, std::vector<BYTE>& input, int loadFlags) {
  if (fif == FIF_BMP) {
    // Held to the budget before its rows are unpacked.
    LM::MemoryHeaderBytes stored(input.data(), input.size());
    if (LM::OverHelperPixelBudget(fif, stored)) return {nullptr, LM::kDecodeHelperOverPixelBudget, {}};
    if (std::optional<Decoded> own = DecodeBmpFieldsHere(stored, loadFlags != 0)) return std::move(*own);
    LM::RewriteBmpForLibrary(input);
  }
  const LM::HelperTurn turn = LM::PrepareUprightDecode(fif, input);
  LM::MemoryHeaderBytes in(input.data(), input.size());
  if (LM::OverHelperPixelBudget(fif, in)) return {nullptr, LM::kDecodeHelperOverPixelBudget, turn};
  if (!LM::HeaderSafeForLibrary(fif, in)) return {nullptr, LM::kDecodeHelperNotDecodable, turn};
  if (fif == FIF_PFM) return PfmHere(in, std::move(input));
  if (fif == FIF_JXR) return FromJxr(loadFlags ? LM::JxrHeaderBitmap(in) : LM::DecodeJxrBitmap(input));
  // Read while `in` still looks at these bytes: the steps below may put
  // others in their place.
  const std::optional<std::uint64_t> pixels = LM::HelperDeclaredPixels(fif, in);
  // The metadata the viewer hides from FreeImage is hidden here alike.
  LM::ApplyPatches(input, LM::MetadataToHide(fif, in));
  if (IsNetpbmFormat(fif) && !LM::PackPlainPbmBits(input)) return {nullptr, LM::kDecodeHelperNotDecodable, turn};
  // FreeImage's file type of any netpbm file is its PBM's.
  if (IsNetpbmFormat(fif) && !LM::BinaryPlainSamples(input, &fif)) {
    return {nullptr, LM::kDecodeHelperNotDecodable, turn};
  }
  if (fif == FIF_SGI && !LM::NarrowSgiSamples(input)) return {nullptr, LM::kDecodeHelperNotDecodable, turn};
  if (fif == FIF_RAS && !LM::ExpandSunMap(input)) return {nullptr, LM::kDecodeHelperNotDecodable, turn};
  if (fif == FIF_IFF && loadFlags == 0) {
    FIBITMAP* own = nullptr;
    switch (LM::ReadHamIlbm(input, &own)) {
      case LM::HamRead::kRead: return {own, 0, turn};
      case LM::HamRead::kDamaged: return {nullptr, LM::kDecodeHelperNotDecodable, turn};
      case LM::HamRead::kNoMemory: return {nullptr, LM::kDecodeHelperOutOfMemory, turn};
      case LM::HamRead::kNotThisKind: break;
    }
  }
  if (fif == FIF_RAS && loadFlags == 0) {
    FIBITMAP* own = nullptr;
    switch (LM::ReadSunTrueColour(input, &own)) {
      case LM::SunRead::kRead: return {own, 0, turn};
      case LM::SunRead::kDamaged: return {nullptr, LM::kDecodeHelperNotDecodable, turn};
      case LM::SunRead::kNoMemory: return {nullptr, LM::kDecodeHelperOutOfMemory, turn};
      case LM::SunRead::kNotThisKind: break;
    }
  }
  if (fif == FIF_PCX && (!LM::WidenPcxPlanes(input) || !LM::RunLengthPcxLines(input))) {
    return {nullptr, LM::kDecodeHelperNotDecodable, turn};
  }
  if (fif == FIF_TARGA && !LM::WidenTgaGreyWithAlpha(input)) return {nullptr, LM::kDecodeHelperNotDecodable, turn};
  if (fif == FIF_DDS) {
    FIBITMAP* own = nullptr;
    switch (LM::ReadDdsHere(input, loadFlags != 0, &own)) {
      case LM::DdsRead::kRead: return {own, 0, turn};
      case LM::DdsRead::kUnsupported: return {nullptr, LM::kDecodeHelperUnsupportedKind, turn};
      case LM::DdsRead::kDamaged: return {nullptr, LM::kDecodeHelperNotDecodable, turn};
      case LM::DdsRead::kNoMemory: return {nullptr, LM::kDecodeHelperOutOfMemory, turn};
      case LM::DdsRead::kNotThisKind: break;
    }
  }
  const LM::DdsSides ddsSides = fif == FIF_DDS ? LM::RoundDdsSidesToBlocks(input) : LM::DdsSides{};
  if (fif == FIF_PCD && loadFlags == 0) {
    if (FIBITMAP* base = LM::DecodePcdBase(in)) {
      // Stored bottom row first, as a picture should be: no flip is owed.
      LM::HelperTurn upright = turn;
      upright.flipRows = false;
      return {base, 0, upright};
    }
  }
  if (fif == FIF_WEBP && LM::WebpIsAnimated(in)) {
    // FreeImage reads the first frame alone, at its own size.
    FIBITMAP* first = LM::FirstWebpFrameOnCanvas(in);
    return {first, first ? 0 : LM::kDecodeHelperNotDecodable, turn};
  }
  FIMEMORY* memory = FreeImage_OpenMemory(input.data(), static_cast<DWORD>(input.size()));
  if (!memory) return {nullptr, LM::kDecodeHelperOutOfMemory, turn};
  FIBITMAP* dib = FreeImage_LoadFromMemory(fif, memory, StillGifFlags(fif, in, loadFlags) | LM::HelperDecodeFlags(fif));
  if (dib && ddsSides.Rounded()) {
    // Cut back to the picture's own sides: the blocks' spare pixels lie
    // past its right and bottom edges.
    FIBITMAP* cut = FreeImage_HasPixels(dib)
                        ? FreeImage_Copy(dib, 0, 0, static_cast<int>(ddsSides.width), static_cast<int>(ddsSides.height))
                        : FreeImage_Allocate(static_cast<int>(ddsSides.width),
                                             static_cast<int>(ddsSides.height), static_cast<int>(FreeImage_GetBPP(dib)));
    FreeImage_Unload(dib);
    if (!cut) return {nullptr, LM::kDecodeHelperOutOfMemory, turn};
    dib = cut;
  }
  if (loadFlags == 0) MendLibraryPicture(fif, dib, in);
  if (fif == FIF_TIFF && loadFlags == 0) {
    const std::vector<LM::TiffPageStorage> pages = LM::ReadTiffPageStorage(in, 1);
    if (!pages.empty()) ReadGreyPageHere(dib, pages.front(), in);
  }
  if (!dib && loadFlags == 0 && MemoryWasShort(pixels.value_or(0), BitsDecodedTo(fif))) {
    return {nullptr, LM::kDecodeHelperOutOfMemory, turn};
  }
  if (!dib) return {nullptr, LM::kDecodeHelperNotDecodable, turn};
  if (fif == FIF_PNG) {
    if (const std::optional<int> key = LM::LowBitGreyPngKey(in)) LM::PutGreyKeyAtLevel(dib, *key);
  }
  return {dib, 0, turn, fif == FIF_XPM ? LM::XpmNonePixels(input) : std::vector<std::uint8_t>()};
}

// An icon's or a cursor's first picture, by our own reader once every entry
// is checked: FreeImage's icon reader trusts an entry's bit count and sides,
// and knows no cursor.
Decoded DecodeIcon(LM::HeaderBytes& in, bool headerOnly) {
  const LM::IconDirectoryRead read = LM::ReadIconDirectory(in);
  if (read.fault == LM::IconFault::kOverPixelBudget) return {nullptr, LM::kDecodeHelperOverPixelBudget, {}};
  if (read.fault != LM::IconFault::kNone) return {nullptr, LM::kDecodeHelperNotDecodable, {}};
  const LM::IconEntry& first = read.directory.entries.front();
  FIBITMAP* dib = LM::DecodeIconPicture(in, first, headerOnly);
  if (dib) return {dib, 0, {}};
  const bool shortOfMemory = MemoryWasShort(std::uint64_t{first.width} * first.height, 32);
  return {nullptr, shortOfMemory ? LM::kDecodeHelperOutOfMemory : LM::kDecodeHelperNotDecodable, {}};
}

Decoded Decode(FREE_IMAGE_FORMAT fif, bool headerOnly) {
  struct stat info {};
  const bool regular = ::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode);
  const int loadFlags = headerOnly && FreeImage_FIFSupportsNoPixels(fif) ? FIF_LOAD_NOPIXELS : 0;
  if (fif == FIF_ICO && !regular) {
    std::vector<BYTE> input;
    const ReadEnd read = ReadAll(STDIN_FILENO, input, std::min(LM::kUnsizedFileBytes, kMaxInputBytes));
    if (read == ReadEnd::kPastLimit) return {nullptr, LM::kDecodeHelperOverFileBudget, {}};
    if (read == ReadEnd::kFailed || input.empty()) return {nullptr, LM::kDecodeHelperNotDecodable, {}};
    LM::MemoryHeaderBytes in(input.data(), input.size());
    return DecodeIcon(in, headerOnly);
  }
  if (!regular) {
    std::vector<BYTE> input;
    const ReadEnd read = ReadAll(STDIN_FILENO, input, std::min(LM::kUnsizedFileBytes, kMaxInputBytes));
    if (read == ReadEnd::kPastLimit) return {nullptr, LM::kDecodeHelperOverFileBudget, {}};
    if (read == ReadEnd::kFailed || input.empty()) return {nullptr, LM::kDecodeHelperNotDecodable, {}};
    return DecodeBytes(fif, input, loadFlags);
  }

  // Before any library sees a byte: a header past the pixel budget, or one
  // followed by far more than its pictures could hold, is refused, and
  // nothing past the budget is ever read.
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size == 0) return {nullptr, LM::kDecodeHelperNotDecodable, {}};
  LM::DescriptorHeaderBytes in(STDIN_FILENO, size);
  if (LM::OverHelperPixelBudget(fif, in)) return {nullptr, LM::kDecodeHelperOverPixelBudget, {}};
  const std::uint64_t limit = std::max(LM::FormatFileBudget(fif, in), LM::kFileSlackBytes);
  if (size > limit) return {nullptr, LM::kDecodeHelperOverFileBudget, {}};
  if (fif == FIF_ICO) return DecodeIcon(in, headerOnly);
  if (fif == FIF_BMP) {
    if (std::optional<Decoded> own = DecodeBmpFieldsHere(in, headerOnly)) return std::move(*own);
  }
  // Read whole, within its budget: a Radiance picture may need its
  // resolution line put in order, a DDS its sides rounded to whole blocks,
  // an SGI its two-byte samples narrowed, a BMP its header shortened or its
  // run-length rows unpacked, a Sun raster its colour map looked up or its
  // true colour read here, a PCX of planes its planes made one or its
  // stored lines made runs, a Targa of grey with alpha made colour, a plain
  // PBM's bits packed, a plain PGM's or PPM's samples made binary, a
  // hold-and-modify ILBM read here, and an XPM's text is looked at for its transparent
  // pixels.
  if ((LM::HelperTakesWhole(fif) && (fif != FIF_SGI || LM::SgiHasWideSamples(in)) &&
       (fif != FIF_RAS || LM::SunHasMapToExpand(in) || LM::SunHasTrueColour(in)) && (fif != FIF_PCX || LM::PcxNeedsLibraryForm(in)) &&
       (fif != FIF_TARGA || LM::TgaHasGreyWithAlpha(in)) && (!IsNetpbmFormat(fif) || LM::PbmHasPlainBits(in) || LM::NetpbmHasPlainSamples(in)) &&
       (fif != FIF_IFF || LM::IlbmHoldsAndModifies(in))) ||
      (fif == FIF_BMP && LM::BmpNeedsLibraryForm(in))) {
    std::vector<BYTE> input;
    const ReadEnd read = ReadAll(STDIN_FILENO, input, std::min(limit, kMaxInputBytes));
    if (read == ReadEnd::kPastLimit) return {nullptr, LM::kDecodeHelperOverFileBudget, {}};
    if (read == ReadEnd::kFailed || input.empty()) return {nullptr, LM::kDecodeHelperNotDecodable, {}};
    return DecodeBytes(fif, input, loadFlags);
  }
  if (!LM::HeaderSafeForLibrary(fif, in)) return {nullptr, LM::kDecodeHelperNotDecodable, {}};
  if (fif == FIF_PFM) return PfmHere(in, {});
  if (fif == FIF_JXR && loadFlags) return FromJxr(LM::JxrHeaderBitmap(in));
  if (fif == FIF_JXR) {
    // The library reads from memory: the file whole, within its budget.
    std::vector<BYTE> input;
    const ReadEnd read = ReadAll(STDIN_FILENO, input, std::min(limit, kMaxInputBytes));
    if (read == ReadEnd::kPastLimit) return {nullptr, LM::kDecodeHelperOverFileBudget, {}};
    if (read == ReadEnd::kFailed || input.empty()) return {nullptr, LM::kDecodeHelperNotDecodable, {}};
    return FromJxr(LM::DecodeJxrBitmap(input));
  }
  // Read where the decoder asks, never past the limit: nothing is held but
  // what the decoder keeps, and a header pass reads the header only. The
  // metadata the decoder must not read is hidden from it as it reads.
  LM::GuardedReads file(STDIN_FILENO, size, limit);
  file.Hide(LM::MetadataToHide(fif, in));
  LM::HelperTurn turn = LM::StoredPictureTurn(fif, in);
  if (fif == FIF_PCD && loadFlags == 0) {
    if (FIBITMAP* base = LM::DecodePcdBase(in)) {
      // Stored bottom row first, as a picture should be: no flip is owed.
      LM::HelperTurn upright = turn;
      upright.flipRows = false;
      return {base, 0, upright};
    }
  }
  if (fif == FIF_WEBP && LM::WebpIsAnimated(in)) {
    // FreeImage reads the first frame alone, at its own size.
    FIBITMAP* first = LM::FirstWebpFrameOnCanvas(in);
    return {first, first ? 0 : LM::kDecodeHelperNotDecodable, turn};
  }
  FIBITMAP* dib = file.Load(fif, StillGifFlags(fif, in, loadFlags) | LM::HelperDecodeFlags(fif));
  if (loadFlags == 0) MendLibraryPicture(fif, dib, in);
  if (fif == FIF_TIFF && loadFlags == 0) ReadGreyPageHere(dib, turn.tiffPage, in);
  if (dib && fif == FIF_PNG) {
    if (const std::optional<int> key = LM::LowBitGreyPngKey(in)) LM::PutGreyKeyAtLevel(dib, *key);
  }
  if (dib || loadFlags == FIF_LOAD_NOPIXELS) return {dib, dib ? 0 : LM::kDecodeHelperNotDecodable, turn};
  // What the picture needs, from our own probe or the library's header.
  std::uint64_t pixels = LM::HelperDeclaredPixels(fif, in).value_or(0);
  unsigned bits = BitsDecodedTo(fif);
  if (FreeImage_FIFSupportsNoPixels(fif)) {
    if (FIBITMAP* header = file.Load(fif, FIF_LOAD_NOPIXELS)) {
      pixels = std::uint64_t{FreeImage_GetWidth(header)} * FreeImage_GetHeight(header);
      bits = FreeImage_GetBPP(header);
      FreeImage_Unload(header);
    }
  }
  return {nullptr, MemoryWasShort(pixels, bits) ? LM::kDecodeHelperOutOfMemory
                                                 : LM::kDecodeHelperNotDecodable, {}};
}

}  // namespace

static int DecodeOneInput(int argc, char** argv) {
  LM::win::ApplyChildLimits(LM::win::ParseChildLimits(argc, argv));
  std::signal(SIGABRT, NotDecodableOnAbort);
  std::set_terminate(OnTerminate);

  int format = -1;
  bool headerOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--format=", 9) == 0) format = std::atoi(argv[i] + 9);
    if (std::strcmp(argv[i], "--header") == 0) headerOnly = true;
  }
  const auto fif = static_cast<FREE_IMAGE_FORMAT>(format);
  if (format < 0 || !FreeImage_FIFSupportsReading(fif)) return LM::kDecodeHelperBadArguments;

  if (fif == FIF_TIFF) TIFFSetErrorHandler(CountTiffReadError);
  Decoded decoded;
  try {
    decoded = Decode(fif, headerOnly);
  } catch (const std::bad_alloc&) {
    // A container of ours or of a plugin ran into the address-space limit.
    return LM::kDecodeHelperOutOfMemory;
  } catch (...) {
    return LM::kDecodeHelperNotDecodable;
  }
  if (decoded.pfm) return WritePfm(*decoded.pfm, headerOnly);
  if (!decoded.dib) return decoded.refusal;
  FIBITMAP* dib = decoded.dib;
  // Shown, the part libtiff could not read would be black without a word.
  if (fif == FIF_TIFF && !headerOnly && g_tiffReadErrors > 0) return LM::kDecodeHelperNotDecodable;

  LM::DecodedPixelsHeader header;
  header.width = FreeImage_GetWidth(dib);
  header.height = FreeImage_GetHeight(dib);
  if (header.width == 0 || header.height == 0) return LM::kDecodeHelperNotDecodable;
  // A quarter turn swaps the sides.
  if (LM::SidesSwapped(decoded.turn)) std::swap(header.width, header.height);
  if (headerOnly) {
    header.headerOnly = 1;
    return WriteAll(STDOUT_FILENO, &header, sizeof header) ? 0 : LM::kDecodeHelperOutputFailed;
  }

  if (!LM::MendTiffSamples(dib, decoded.turn.tiffPage)) return LM::kDecodeHelperOutOfMemory;
  if (fif == FIF_BMP) LM::OpaqueWhenNoAlphaWritten(dib);
  if (LM::IsFloatPicture(dib) && FreeImage_HasPixels(dib) && decoded.clearPixels.empty() &&
      LM::RowOrderAlone(decoded.turn)) {
    if (!WriteAll(STDOUT_FILENO, &header, sizeof header)) return LM::kDecodeHelperOutputFailed;
    return WriteFloatRows(dib, LM::StoresLinearLight(fif), decoded.turn.flipRows) ? 0
                                                                                 : LM::kDecodeHelperOutputFailed;
  }
  // The decoded picture is whole: a copy that cannot be had is memory.
  FIBITMAP* pixels = ToBgra32(dib, fif);
  if (!pixels) return LM::kDecodeHelperOutOfMemory;
  // Never shown mirrored or on its side for want of a copy.
  ClearPixels(decoded.clearPixels, pixels);
  if (!LM::ApplyHelperTurn(decoded.turn, pixels)) return LM::kDecodeHelperOutOfMemory;
  if (!WriteAll(STDOUT_FILENO, &header, sizeof header)) return LM::kDecodeHelperOutputFailed;
  const std::size_t rowBytes = std::size_t{header.width} * 4;
  for (unsigned y = 0; y < header.height; ++y) {
    if (!WriteAll(STDOUT_FILENO, FreeImage_GetScanLine(pixels, static_cast<int>(y)), rowBytes)) {
      return LM::kDecodeHelperOutputFailed;
    }
  }
  // No clean-up: the process ends here, and the kernel frees faster.
  return 0;
}

int main(int argc, char** argv) {
  // An exception nothing above caught (an allocation past the address-space
  // limit, say) ends in the helper's refusal, never in a terminate.
  try {
    return DecodeOneInput(argc, argv);
  } catch (...) {
    return LM::kDecodeHelperNotDecodable;
  }
}
