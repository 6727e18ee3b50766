#pragma once
// A picture reduced while it is read: each pixel of the source, as it comes,
// is added to the preview pixel it falls in, and the preview is the mean of
// what each of its pixels received (colours weighted by their opacity). Only
// the preview's sums are held, never the source, so a picture of any size
// is reduced within the memory of its preview; rows may come in any order
// (an interlaced PNG sends its passes) or only some of them (a sampled read).

#include <cstdint>
#include <optional>
#include <vector>

#include <QImage>
#include <QSize>

namespace LM {

class ReducedCanvas {
 public:
  // Bytes the sums of a preview of `preview` take, to be weighed before one
  // is made.
  static std::uint64_t BytesFor(QSize preview);

  // `source` and `preview` both valid, the preview no larger than the source.
  // `rowsPerPreviewRow`: the most source rows the read adds to one preview
  // row (0: all of them).
  ReducedCanvas(QSize source, QSize preview, int rowsPerPreviewRow = 0);

  // Source row `y`: `count` pixels of 8-bit R G B A, the first at column
  // `firstX`, the next ones `stepX` columns apart.
  void AddRow(int y, const std::uint8_t* rgba, int firstX, int stepX, int count);

  // Only every RowStep()-th source row is taken (others are passed over):
  // where one preview pixel stands for so many source pixels that their
  // sums would not fit, rows and columns are sampled. A read may skip
  // decoding the rows passed over where it can.
  int RowStep() const { return rowStep_; }

  // The preview: RGB32 when every pixel added was opaque, premultiplied
  // ARGB32 otherwise. Null when its memory could not be had.
  QImage ToImage() const;

 private:
  QSize source_;
  QSize preview_;
  int rowStep_ = 1;
  int columnStep_ = 1;
  bool translucent_ = false;
  std::vector<std::uint32_t> columnOf_;  // source column -> preview column
  std::vector<std::uint32_t> sums_;      // per preview pixel: R*A, G*A, B*A, A
  std::vector<std::uint32_t> counts_;
};

}  // namespace LM
