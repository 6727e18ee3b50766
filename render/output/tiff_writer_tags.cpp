/*
 * Finds which main EXIF tags of a bitmap libtiff has no field for. It opens a write-mode libtiff
 * handle over callbacks that touch no storage and asks that handle about each tag's ID. The
 * probe's errors and warnings are silenced, and the handle is closed once every tag has been
 * checked.
 */
#include "render/output/tiff_writer_tags.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>

#include "common/free_image_metadata.h"

namespace LM {
namespace {

// libtiff over nothing: it is only asked which tags it knows.
tmsize_t ProbeRead(thandle_t, void*, tmsize_t) { return 0; }
// Writes report every byte as written, so the probe handle never sees a short write.
tmsize_t ProbeWrite(thandle_t, void*, tmsize_t count) { return count; }
toff_t ProbeSeek(thandle_t, toff_t, int) { return 0; }
int ProbeClose(thandle_t) { return 0; }
toff_t ProbeSize(thandle_t) { return 0; }
int ProbeMap(thandle_t, void**, toff_t*) { return 0; }
void ProbeUnmap(thandle_t, void*, toff_t) {}
// A non-zero return keeps libtiff from passing the message on to its global handler.
int ProbeQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

std::vector<std::string> TiffTagsLibtiffLacks(FIBITMAP* dib) {
  std::vector<std::string> lacking;
  // A bitmap with no main EXIF tags returns at once, without a probe being opened.
  if (!dib || FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, dib) == 0) return lacking;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return lacking;
  TIFFOpenOptionsSetErrorHandlerExtR(options, ProbeQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, ProbeQuiet, nullptr);
  TIFF* probe = TIFFClientOpenExt("probe", "w", nullptr, ProbeRead, ProbeWrite, ProbeSeek, ProbeClose, ProbeSize,
                                  ProbeMap, ProbeUnmap, options);
  TIFFOpenOptionsFree(options);
  ForEachMetadataTag(FIMD_EXIF_MAIN, dib, [&](FITAG* tag) {
    const char* key = FreeImage_GetTagKey(tag);
    // Without libtiff to ask, every tag is taken for one it lacks.
    if (key && (!probe || !TIFFFindField(probe, FreeImage_GetTagID(tag), TIFF_ANY))) lacking.emplace_back(key);
    return true;
  });
  if (probe) TIFFClose(probe);
  return lacking;
}

}  // namespace LM
