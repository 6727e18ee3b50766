/*
 * Generations come from one process-wide atomic counter; the pre-increment makes the first
 * generation 1, never 0.
 */
#include <atomic>

#include "render/dxrender/render_device.h"

namespace LM {

std::uint64_t NextDeviceGeneration() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

}  // namespace LM
