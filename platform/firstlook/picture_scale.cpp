#include "platform/firstlook/picture_scale.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace LM::firstlook {

namespace {

// The three channels of a pixel are summed together in one 64-bit word,
// 21 bits a channel: with the weights of a target pixel adding up to
// 2^13, 255 * 2^13 still fits, so no lane spills into the next.
constexpr int kWeightBits = 13;
constexpr std::uint64_t kWeightOne = std::uint64_t{1} << kWeightBits;
constexpr int kLaneBits = 21;
constexpr std::uint64_t kHalfInEachLane =
    (kWeightOne / 2) | ((kWeightOne / 2) << kLaneBits) | ((kWeightOne / 2) << (2 * kLaneBits));

inline std::uint64_t Spread(std::uint32_t rgb) {
  return (rgb & 0xFFu) | (std::uint64_t{rgb & 0xFF00u} << (kLaneBits - 8)) |
         (std::uint64_t{rgb & 0xFF0000u} << (2 * kLaneBits - 16));
}

// A weighted sum back to one spread pixel of 8-bit channels, rounded.
inline std::uint64_t Normalise(std::uint64_t sum) {
  const std::uint64_t lanes = (sum + kHalfInEachLane) >> kWeightBits;
  constexpr std::uint64_t kByteInEachLane =
      0xFFu | (0xFFu << kLaneBits) | (std::uint64_t{0xFFu} << (2 * kLaneBits));
  return lanes & kByteInEachLane;
}

inline std::uint32_t Pack(std::uint64_t spread) {
  return static_cast<std::uint32_t>((spread & 0xFFu) | ((spread >> (kLaneBits - 8)) & 0xFF00u) |
                                    ((spread >> (2 * kLaneBits - 16)) & 0xFF0000u));
}

// Which source pixels along one axis each target pixel covers, and by how
// much. Positions are counted in 1/target of a source pixel, so the target
// pixel t spans [t * source, (t + 1) * source) and source pixel i spans
// [i * target, (i + 1) * target), all in integers. A weight is the step of
// a rounded running total across the target pixel, so the weights of each
// target pixel add up to exactly kWeightOne.
struct Axis {
  std::vector<int> first;          // per target pixel: its first source pixel
  std::vector<std::size_t> start;  // per target pixel, and one past: into weights
  std::vector<std::uint32_t> weights;
};

Axis MakeAxis(int source, int target) {
  Axis axis;
  axis.first.resize(static_cast<std::size_t>(target));
  axis.start.resize(static_cast<std::size_t>(target) + 1);
  const std::int64_t s = source;
  const std::int64_t n = target;
  const auto running = [s](std::int64_t u) {
    return static_cast<std::uint32_t>((u * static_cast<std::int64_t>(kWeightOne) + s / 2) / s);
  };
  for (std::int64_t t = 0; t < n; ++t) {
    const std::int64_t begin = t * s;
    const std::int64_t end = begin + s;
    const std::int64_t first = begin / n;
    const std::int64_t last = (end - 1) / n;
    axis.first[static_cast<std::size_t>(t)] = static_cast<int>(first);
    axis.start[static_cast<std::size_t>(t)] = axis.weights.size();
    for (std::int64_t i = first; i <= last; ++i) {
      const std::int64_t from = std::max(i * n, begin) - begin;
      const std::int64_t to = std::min((i + 1) * n, end) - begin;
      axis.weights.push_back(running(to) - running(from));
    }
  }
  axis.start[static_cast<std::size_t>(target)] = axis.weights.size();
  return axis;
}

}  // namespace

Picture ScaleDown(const Picture& source, int width, int height) {
  if (source.empty() || width <= 0 || height <= 0 || width > source.width ||
      height > source.height ||
      source.pixels.size() !=
          static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height)) {
    return {};
  }
  if (width == source.width && height == source.height) return source;

  const std::size_t source_width = static_cast<std::size_t>(source.width);
  const Axis rows = MakeAxis(source.height, height);
  const Axis columns = MakeAxis(source.width, width);

  Picture target;
  target.width = width;
  target.height = height;
  target.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));

  // Down the columns first, one target row at a time, reading the source
  // rows in order; then along that row.
  std::vector<std::uint64_t> sum(source_width);
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    const std::uint32_t* row =
        source.pixels.data() + static_cast<std::size_t>(rows.first[y]) * source_width;
    std::size_t k = rows.start[y];
    std::uint64_t weight = rows.weights[k];
    for (std::size_t x = 0; x < source_width; ++x) sum[x] = weight * Spread(row[x]);
    for (++k, row += source_width; k < rows.start[y + 1]; ++k, row += source_width) {
      weight = rows.weights[k];
      for (std::size_t x = 0; x < source_width; ++x) sum[x] += weight * Spread(row[x]);
    }

    std::uint32_t* out = target.pixels.data() + y * static_cast<std::size_t>(width);
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      const std::uint64_t* from = sum.data() + columns.first[x];
      std::uint64_t total = 0;
      for (std::size_t c = columns.start[x]; c < columns.start[x + 1]; ++c) {
        total += columns.weights[c] * Normalise(*from++);
      }
      out[x] = Pack(Normalise(total));
    }
  }
  return target;
}

}  // namespace LM::firstlook
