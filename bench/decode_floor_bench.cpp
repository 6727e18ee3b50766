// The decode alone: one picture opened by the render library as the view
// opens it for a window whose longest side is given (a large JPEG is then
// decoded reduced, a GIF composes its first frame), with no window, toolkit
// or paint. compare_viewers.py prints this beside the viewers' first paints
// as the floor a viewer could reach.
//
//   bench_decode_floor <picture> <longest shown side in pixels>
// prints the seconds of the decode, or exits 1 when it failed.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/utf_string_conversions.h"
#include "render/views/image_free_view.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <picture> <longest shown side>\n", argv[0]);
    return 2;
  }
  const unsigned side = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  LM::CImageFreeView view;
  const auto start = std::chrono::steady_clock::now();
  // The flags the viewer's image loader passes, with the side shown.
  const bool loaded = view.Load(base::UTF8ToWide(argv[1]), 6u | (side << LM::kFirstShownSideShift));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!loaded) {
    std::fprintf(stderr, "%s: not decoded\n", argv[1]);
    return 1;
  }
  std::printf("%.6f\n", seconds);
  return 0;
}
