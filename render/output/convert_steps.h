#pragma once
// The steps of one conversion: load, resize, depth conversion for the target
// format, save. The target is written through a temporary file and replaced in
// one rename, so a failed save never leaves it truncated.

#include <FreeImage.h>

#include <string>

#include "render/output/free_image_convert.h"

class fipImage;

namespace LM {

enum class ConvertOutcome {
  kDone,
  kLoadFailed,
  kInvalidPicture,
  kResampleFailed,
  kSizeFailed,
  kSaveFailed,
};

struct ConvertJob {
  std::wstring source;
  std::wstring target;
  int targetFormat = 0;
  int saveFlags = 0;
  ConvertOptions options;
};

// The save flags the target format adds (JPEG quality superb, TIFF JPEG
// compression).
int SaveFlagsFor(int targetFormat, int saveFlags);
// The size a resize request gives a width x height picture; false when it
// makes no picture (a side below 1, or beyond the pixel budget).
bool ResizedSize(int width, int height, const ConvertOptions& options, int* newWidth,
                 int* newHeight);
// Brings the picture to a depth the target format can store; nothing when the
// picture already has the target's format.
bool ConvertDepthForTarget(fipImage& picture, FREE_IMAGE_FORMAT pictureFormat, int targetFormat);
ConvertOutcome ConvertPictureFile(const ConvertJob& job);
// The message box text of an outcome; empty for kDone.
std::wstring ConvertOutcomeText(ConvertOutcome outcome);

}  // namespace LM
