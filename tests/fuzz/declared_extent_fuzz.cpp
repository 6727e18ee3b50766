// The declared-extent probe and the file budget read picture headers that
// may lie about anything; they must answer or refuse, never read past the
// bytes, and read a file the same as the same bytes in memory.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/picture_header/file_budget.h"
#include "platform/picture_header/helper_format_probes.h"
#include "render/decode/isolated_decoder.h"
#include "render/decode/picture_budget.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool Same(const std::optional<LM::DeclaredExtent>& a, const std::optional<LM::DeclaredExtent>& b) {
  if (!a || !b) return !a && !b;
  return a->largestFrame == b->largestFrame && a->allFrames == b->allFrames &&
         a->frames == b->frames;
}

void Probe(FREE_IMAGE_FORMAT fif, const LM::PictureSource& memory, const LM::PictureSource& file) {
  for (const bool allFrames : {false, true}) {
    const auto extent = LM::ReadDeclaredExtent(fif, memory, allFrames);
    if (extent) {
      // Every frame together is never less than the largest one.
      if (extent->allFrames < extent->largestFrame) __builtin_trap();
      LM::FitsPixelBudget(*extent);
    }
    // Only where our own code reads the header (the helper process reads
    // the rest, and its readers fill in what a truncated file lacks from
    // memory they never set).
    if (!file.path.empty() && !LM::DecodesInHelper(fif) &&
        !Same(extent, LM::ReadDeclaredExtent(fif, file, allFrames))) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static LM::fuzz::ScratchFile scratch(".pic");
  const LM::PictureSource memory = LM::PictureSource::Memory(data, size);
  const LM::PictureSource file =
      LM::PictureSource::File(scratch.Write(data, size) ? scratch.Path() : std::string());
  Probe(LM::IdentifyPicture(memory), memory, file);
  // The formats whose headers our own code reads, whatever FreeImage
  // made of the bytes, so the fuzzer reaches them without first passing
  // FreeImage's recognition.
  for (const FREE_IMAGE_FORMAT fif :
       {FIF_GIF, FIF_DDS, FIF_SGI, FIF_WBMP, FIF_J2K, FIF_JP2, FIF_MNG, FIF_IFF, FIF_PICT, FIF_XBM,
        FIF_JPEG, FIF_PNG, FIF_BMP, FIF_WEBP, FIF_TIFF, FIF_ICO}) {
    Probe(fif, memory, LM::PictureSource{});
  }
  // The netpbm and PFM header: its raster starts past its signature and
  // within the file, and the file reads as the bytes do; so does a
  // Radiance header, whose axes' signs lie before its raster.
  {
    LM::MemoryHeaderBytes bytes(data, size);
    const std::optional<LM::NetpbmRaster> raster = LM::ProbeNetpbmRaster(bytes);
    if (raster) {
      if (raster->width == 0 || raster->height == 0 || raster->rasterStart < 3 ||
          raster->rasterStart > size) {
        __builtin_trap();
      }
    }
    if (!file.path.empty()) {
      base::RegularFile opened = base::RegularFile::Open(file.path);
      if (opened.IsValid()) {
        LM::DescriptorHeaderBytes onDisk(opened.fd(), opened.size());
        const std::optional<LM::NetpbmRaster> fromFile = LM::ProbeNetpbmRaster(onDisk);
        if (fromFile.has_value() != raster.has_value() ||
            (raster && (fromFile->rasterStart != raster->rasterStart ||
                        fromFile->rasterBytes != raster->rasterBytes))) {
          __builtin_trap();
        }
      }
    }
    const std::optional<LM::RadianceHeader> radiance = LM::ReadRadianceHeader(bytes);
    if (radiance) {
      if (radiance->width == 0 || radiance->height == 0 || radiance->rasterStart > size ||
          radiance->xSignAt + 1 >= radiance->rasterStart || radiance->ySignAt + 1 >= radiance->rasterStart ||
          data[radiance->xSignAt + 1] != 'X' || data[radiance->ySignAt + 1] != 'Y') {
        __builtin_trap();
      }
    }
    if (!file.path.empty()) {
      base::RegularFile opened = base::RegularFile::Open(file.path);
      if (opened.IsValid()) {
        LM::DescriptorHeaderBytes onDisk(opened.fd(), opened.size());
        const std::optional<LM::RadianceHeader> fromFile = LM::ReadRadianceHeader(onDisk);
        if (fromFile.has_value() != radiance.has_value() ||
            (radiance && (fromFile->rasterStart != radiance->rasterStart ||
                          fromFile->width != radiance->width || fromFile->height != radiance->height))) {
          __builtin_trap();
        }
      }
    }
  }
  // Every format's file budget, from the bytes and from the file: the same
  // answer, never below the slack, and the sniffed format among them.
  LM::MemoryHeaderBytes inMemory(data, size);
  const LM::HeaderFormat sniffed = LM::SniffHeaderFormat(inMemory);
  for (int f = static_cast<int>(LM::HeaderFormat::kUnknown);
       f <= static_cast<int>(LM::kLastHeaderFormat); ++f) {
    const auto format = static_cast<LM::HeaderFormat>(f);
    const std::optional<std::uint64_t> budget = LM::HeaderFileBudget(format, inMemory);
    if (budget && *budget < LM::kFileSlackBytes) __builtin_trap();
    if (format == sniffed && !file.path.empty()) {
      base::RegularFile opened = base::RegularFile::Open(file.path);
      if (opened.IsValid()) {
        LM::DescriptorHeaderBytes onDisk(opened.fd(), opened.size());
        if (LM::HeaderFileBudget(format, onDisk) != budget) __builtin_trap();
      }
    }
  }
  return 0;
}
