#include "common/banded_rescale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "common/free_image_handles.h"

namespace LM {
namespace {

// Source rows scaled across in one go: a few hundred kilobytes of
// intermediate for a camera picture's screen copy.
constexpr unsigned kBandRows = 64;

using Kernel = double (*)(double);

// The two filters the viewer shrinks with, as FreeImage evaluates them.
double Bicubic(double v) {
  constexpr double b = 1 / 3.0, c = 1 / 3.0;
  constexpr double p0 = (6 - 2 * b) / 6, p2 = (-18 + 12 * b + 6 * c) / 6, p3 = (12 - 9 * b - 6 * c) / 6;
  constexpr double q0 = (8 * b + 24 * c) / 6, q1 = (-12 * b - 48 * c) / 6, q2 = (6 * b + 30 * c) / 6,
                   q3 = (-b - 6 * c) / 6;
  v = std::fabs(v);
  if (v < 1) return p0 + v * v * (p2 + v * p3);
  if (v < 2) return q0 + v * (q1 + v * (q2 + v * q3));
  return 0;
}

double CatmullRom(double v) {
  if (v < -2) return 0;
  if (v < -1) return 0.5 * (4 + v * (8 + v * (5 + v)));
  if (v < 0) return 0.5 * (2 + v * v * (-5 - 3 * v));
  if (v < 1) return 0.5 * (2 + v * v * (-5 + 3 * v));
  if (v < 2) return 0.5 * (4 + v * (-8 + v * (5 - v)));
  return 0;
}

struct Taps {
  int first = 0;
  int end = 0;
  std::vector<double> weights;
};

// The source rows behind every target row and their weights, computed as
// FreeImage computes them (both filters reach two pixels each way).
std::vector<Taps> DownTaps(unsigned to, unsigned from, Kernel kernel) {
  constexpr double kReach = 2;
  const double scale = double(to) / double(from);
  const double width = scale < 1.0 ? kReach / scale : kReach;
  const double filterScale = scale < 1.0 ? scale : 1.0;
  const double offset = 0.5 / scale;
  std::vector<Taps> taps(to);
  for (unsigned u = 0; u < to; ++u) {
    const double centre = double(u) / scale + offset;
    Taps& t = taps[u];
    t.first = std::max(0, static_cast<int>(centre - width + 0.5));
    t.end = std::min(static_cast<int>(centre + width + 0.5), static_cast<int>(from));
    t.weights.resize(static_cast<std::size_t>(std::max(0, t.end - t.first)));
    double total = 0;
    for (int i = t.first; i < t.end; ++i) {
      const double w = filterScale * kernel(filterScale * (double(i) + 0.5 - centre));
      t.weights[static_cast<std::size_t>(i - t.first)] = w;
      total += w;
    }
    if (total > 0 && total != 1) {
      for (double& w : t.weights) w /= total;
    }
    while (t.end > t.first && t.weights[static_cast<std::size_t>(t.end - t.first - 1)] == 0) --t.end;
  }
  return taps;
}

}  // namespace

FIBITMAP* ShrinkInBands(FIBITMAP* source, unsigned width, unsigned height, FREE_IMAGE_FILTER filter) {
  if (!source || width == 0 || height == 0 || !FreeImage_HasPixels(source)) return nullptr;
  if (FreeImage_GetImageType(source) != FIT_BITMAP) return nullptr;
  const unsigned bpp = FreeImage_GetBPP(source);
  if (bpp != 24 && bpp != 32) return nullptr;
  const Kernel kernel = filter == FILTER_BICUBIC ? &Bicubic : filter == FILTER_CATMULLROM ? &CatmullRom : nullptr;
  if (!kernel) return nullptr;
  const unsigned sw = FreeImage_GetWidth(source), sh = FreeImage_GetHeight(source);
  // A shrink on both sides FreeImage makes across first, whichever side
  // shrinks more (the test holds every such road to its bytes).
  if (width >= sw || height >= sh) return nullptr;

  const unsigned pixel = bpp / 8;
  const std::size_t rowBytes = std::size_t{width} * pixel;
  FreeImageBitmap scaled(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height),
                                            static_cast<int>(bpp)));
  if (!scaled) return nullptr;
  try {
    const std::vector<Taps> taps = DownTaps(height, sh, kernel);
    // Rows scaled across, in FreeImage's bottom-up order: rows [heldFirst,
    // heldEnd) of the source, kept while a target row still needs them.
    std::vector<std::uint8_t> held;
    unsigned heldFirst = 0, heldEnd = 0;
    std::vector<double> sums(rowBytes);
    const unsigned pitch = FreeImage_GetPitch(scaled.get());
    BYTE* const bits = FreeImage_GetBits(scaled.get());
    for (unsigned y = 0; y < height; ++y) {
      const Taps& t = taps[y];
      if (t.first > static_cast<int>(heldFirst)) {
        const unsigned drop = std::min(static_cast<unsigned>(t.first), heldEnd) - heldFirst;
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(drop * rowBytes));
        heldFirst += drop;
      }
      while (heldEnd < static_cast<unsigned>(t.end)) {
        const unsigned rows = std::min(kBandRows, sh - heldEnd);
        // A view's top is counted from the picture's top; its rows are the
        // source's own, so the across pass weighs them as the whole would.
        const FreeImageBitmap view(FreeImage_CreateView(source, 0, sh - heldEnd - rows, sw, sh - heldEnd));
        if (!view) return nullptr;
        const FreeImageBitmap across(FreeImage_Rescale(view.get(), static_cast<int>(width),
                                                       static_cast<int>(rows), filter));
        if (!across || FreeImage_GetBPP(across.get()) != bpp) return nullptr;
        for (unsigned k = 0; k < rows; ++k) {
          const BYTE* line = FreeImage_GetScanLine(across.get(), static_cast<int>(k));
          held.insert(held.end(), line, line + rowBytes);
        }
        heldEnd += rows;
      }
      std::fill(sums.begin(), sums.end(), 0.0);
      for (int i = t.first; i < t.end; ++i) {
        const double w = t.weights[static_cast<std::size_t>(i - t.first)];
        const std::uint8_t* row = held.data() + std::size_t(static_cast<unsigned>(i) - heldFirst) * rowBytes;
        for (std::size_t b = 0; b < rowBytes; ++b) sums[b] += w * double(row[b]);
      }
      BYTE* out = bits + std::size_t{y} * pitch;
      for (std::size_t b = 0; b < rowBytes; ++b) {
        out[b] = static_cast<BYTE>(std::clamp(static_cast<int>(sums[b] + 0.5), 0, 0xFF));
      }
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  FreeImage_CloneMetadata(scaled.get(), source);
  return scaled.release();
}

}  // namespace LM
