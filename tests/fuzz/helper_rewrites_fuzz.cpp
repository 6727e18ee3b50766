// What the decode helper rewrites or reads itself before and after its
// library: an XPM's transparent pixels, an SGI's two-byte samples, a Sun
// raster's colour map and true colour, a PCX's planes and stored lines, a
// plain PBM's bits, a hold-and-modify ILBM, a grey Targa's alpha,
// a DDS's sides rounded to whole blocks, and any BMP's long header or
// run-length rows as the library is given them; a plain PGM's or PPM's
// samples made binary; the DDS layouts and packed BMPs read here, a JPEG
// 2000's precision and a PSD composite's colour table and matte. Each stays
// within the bytes it was given, and what it hands on is what it promised.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/picture_header/header_bytes.h"
#include "render/decode_helper/bmp_library_form.h"
#include "render/decode_helper/dds_block_sides.h"
#include "render/decode_helper/dds_pixels.h"
#include "render/decode_helper/jpeg2000_precision.h"
#include "render/decode_helper/plain_netpbm_samples.h"
#include "render/decode_helper/psd_composite.h"
#include "render/decode/bmp_fields_decode.h"
#include "render/decode_helper/ilbm_ham.h"
#include "render/decode_helper/pcx_planes.h"
#include "platform/picture_header/plain_pbm_bits.h"
#include "render/decode_helper/sgi_wide_samples.h"
#include "render/decode_helper/tga_grey_alpha.h"
#include "render/decode_helper/sun_colour_map.h"
#include "render/decode_helper/sun_true_colour.h"
#include "render/decode_helper/xpm_none_pixels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> original(data, data + size);

  const std::vector<std::uint8_t> mask = LM::XpmNonePixels(original);
  for (const std::uint8_t m : mask) {
    if (m > 1) __builtin_trap();
  }
  if (mask.size() > size) __builtin_trap();

  std::vector<std::uint8_t> sgi = original;
  if (LM::NarrowSgiSamples(sgi) && sgi != original) {
    // One byte a sample, uncompressed: the header and every sample.
    if (sgi.size() < 512 || sgi[2] != 0 || sgi[3] != 1) __builtin_trap();
    const std::size_t samples = std::size_t{sgi[6]} << 8 | sgi[7];
    const std::size_t rows = (std::size_t{sgi[8]} << 8 | sgi[9]) * (std::size_t{sgi[10]} << 8 | sgi[11]);
    if (sgi.size() != 512 + samples * rows) __builtin_trap();
  }

  std::vector<std::uint8_t> sun = original;
  if (LM::ExpandSunMap(sun) && sun != original) {
    // 24-bit colour without a map, every row whole.
    if (sun.size() < 32 || sun[15] != 24 || sun[27] != 0 || sun[31] != 0) __builtin_trap();
    const std::size_t width = std::size_t{sun[4]} << 24 | std::size_t{sun[5]} << 16 | std::size_t{sun[6]} << 8 | sun[7];
    const std::size_t height =
        std::size_t{sun[8]} << 24 | std::size_t{sun[9]} << 16 | std::size_t{sun[10]} << 8 | sun[11];
    if (sun.size() != 32 + (width * 3 + 1) / 2 * 2 * height) __builtin_trap();
  }

  std::vector<std::uint8_t> pcx = original;
  if (LM::WidenPcxPlanes(pcx) && pcx != original) {
    // One plane of 8-bit indices below 16, then the 256-colour palette.
    if (pcx.size() < 128 + 769 || pcx[3] != 8 || pcx[65] != 1 || pcx[pcx.size() - 769] != 0x0C) __builtin_trap();
    for (std::size_t i = 128; i < pcx.size() - 769; ++i) {
      if (pcx[i] >= 16) __builtin_trap();
    }
  }

  FIBITMAP* own = nullptr;
  if (LM::ReadSunTrueColour(original, &own) == LM::SunRead::kRead) {
    if (!own || FreeImage_GetBPP(own) != 32) __builtin_trap();
  }
  if (own) FreeImage_Unload(own);
  own = nullptr;
  if (LM::ReadHamIlbm(original, &own) == LM::HamRead::kRead) {
    if (!own || FreeImage_GetBPP(own) != 24) __builtin_trap();
  }
  if (own) FreeImage_Unload(own);

  std::vector<std::uint8_t> runs = original;
  if (LM::RunLengthPcxLines(runs) && runs != original && (runs.size() < 128 || runs[2] != 1)) __builtin_trap();

  std::vector<std::uint8_t> pbm = original;
  if (LM::PackPlainPbmBits(pbm) && pbm != original && (pbm.size() < 2 || pbm[1] != '4')) __builtin_trap();

  std::vector<std::uint8_t> tga = original;
  if (LM::WidenTgaGreyWithAlpha(tga) && tga != original) {
    // Uncompressed 32-bit colour, four bytes for every pixel.
    if (tga.size() < 18 || tga[2] != 2 || tga[16] != 32) __builtin_trap();
    const std::size_t pixels = (tga[12] | std::size_t{tga[13]} << 8) * (tga[14] | std::size_t{tga[15]} << 8);
    if (tga.size() != 18 + pixels * 4) __builtin_trap();
  }

  std::vector<std::uint8_t> dds = original;
  const auto sides = LM::RoundDdsSidesToBlocks(dds);
  if (dds.size() != size) __builtin_trap();
  if (!sides.Rounded() && dds != original) __builtin_trap();

  std::vector<std::uint8_t> netpbm = original;
  FREE_IMAGE_FORMAT binaryKind = FIF_PPM;
  if (LM::BinaryPlainSamples(netpbm, &binaryKind) && netpbm != original) {
    // Never larger than the text, but for its own header.
    if (netpbm.size() > size + 32 || netpbm[0] != 'P' || (netpbm[1] != '5' && netpbm[1] != '6')) __builtin_trap();
    if (binaryKind != (netpbm[1] == '5' ? FIF_PGMRAW : FIF_PPMRAW)) __builtin_trap();
  }

  // The readers of their own: a picture of the sides the header states.
  FIBITMAP* read = nullptr;
  if (LM::ReadDdsHere(original, false, &read) == LM::DdsRead::kRead) {
    if (!read || FreeImage_GetBPP(read) != 32) __builtin_trap();
  }
  if (read) FreeImage_Unload(read);
  LM::MemoryHeaderBytes fieldsHead(original.data(), original.size());
  if (const std::optional<LM::BmpFields> fields = LM::ReadBmpFields(fieldsHead)) {
    if (fields->pixelsAt + fields->rowBytes * fields->height > size) __builtin_trap();
    if (FIBITMAP* dib = LM::DecodeBmpFields(fieldsHead, *fields, false)) {
      if (FreeImage_GetWidth(dib) != fields->width || FreeImage_GetHeight(dib) != fields->height) __builtin_trap();
      FreeImage_Unload(dib);
    }
  }
  if (const std::optional<unsigned> bits = LM::Jpeg2000Precision(fieldsHead)) {
    if (*bits == 0 || *bits > 128) __builtin_trap();
  }
  // A composite of the bytes themselves, grey-indexed and of colour with
  // alpha, mended as the PSD would mend it.
  if (FIBITMAP* indexed = FreeImage_Allocate(16, 16, 8)) {
    LM::MendPsdComposite(indexed, fieldsHead);
    FreeImage_Unload(indexed);
  }
  if (FIBITMAP* composite = FreeImage_Allocate(8, 8, 32)) {
    for (std::size_t i = 0; i < 8 * 8 * 4 && i < size; ++i) FreeImage_GetBits(composite)[i] = data[i];
    LM::MendPsdComposite(composite, fieldsHead);
    FreeImage_Unload(composite);
  }

  std::vector<std::uint8_t> plain = original;
  LM::MemoryHeaderBytes head(original.data(), original.size());
  const bool needed = LM::BmpNeedsLibraryForm(head);
  if (LM::RewriteBmpForLibrary(plain)) {
    // A 40-byte header, its pixels inside the file; unpacked rows are
    // plain 8-bit ones, bottom row first, each padded to four bytes.
    std::uint32_t fields[4] = {};
    std::memcpy(fields, plain.data() + 2, 4);
    std::memcpy(fields + 1, plain.data() + 10, 4);
    std::memcpy(fields + 2, plain.data() + 14, 4);
    std::memcpy(fields + 3, plain.data() + 30, 4);
    if (!needed || fields[0] != plain.size() || fields[1] > plain.size() || fields[2] != 40) __builtin_trap();
    if (fields[3] == 1 || fields[3] == 2) __builtin_trap();
  } else if (plain != original) {
    __builtin_trap();
  }
  return 0;
}
