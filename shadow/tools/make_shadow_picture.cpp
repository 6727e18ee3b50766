// Writes the window shadow's picture as a C++ source holding its PNG bytes.
//
// The picture is 85 × 85 pixels: the parent window covers its inner square
// (from 5 to 80 on both axes) and stays uncovered (alpha 0); outside it, black
// fades with the distance from the window in a Gaussian fall-off. Along each
// edge the picture does not change, so its edge strips can be tiled.
//
// Usage: make_shadow_picture <output.cpp>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSize = 85;
constexpr int kMargin = 5;
constexpr double kPeakAlpha = 96.0;
constexpr double kSigma = 2.2;

unsigned char AlphaAt(int x, int y) {
  const double cx = x + 0.5;
  const double cy = y + 0.5;
  const double inner0 = kMargin;
  const double inner1 = kSize - kMargin;
  const double dx = std::max({inner0 - cx, 0.0, cx - inner1});
  const double dy = std::max({inner0 - cy, 0.0, cy - inner1});
  const double d2 = dx * dx + dy * dy;
  if (d2 == 0.0) return 0;
  return static_cast<unsigned char>(std::lround(kPeakAlpha * std::exp(-d2 / (2 * kSigma * kSigma))));
}

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

bool EncodePng(std::vector<unsigned char>* out) {
  std::vector<unsigned char> pixels(kSize * kSize * 4, 0);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) pixels[(y * kSize + x) * 4 + 3] = AlphaAt(x, y);
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) return false;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, kSize, kSize, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kSize; ++y) png_write_row(png, pixels.data() + y * kSize * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
    return 2;
  }
  std::vector<unsigned char> bytes;
  if (!EncodePng(&bytes)) {
    std::fprintf(stderr, "cannot encode the shadow picture\n");
    return 1;
  }
  std::FILE* file = std::fopen(argv[1], "w");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(file,
               "// Written by shadow/tools/make_shadow_picture.cpp at build time.\n"
               "#include \"shadow/shadow_picture.h\"\n\n"
               "namespace LM::edge {\n\n"
               "const unsigned char kShadowPicturePng[] = {");
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::fprintf(file, "%s0x%02x,", i % 16 == 0 ? "\n    " : " ", bytes[i]);
  }
  std::fprintf(file,
               "\n};\nconst std::size_t kShadowPicturePngSize = sizeof(kShadowPicturePng);\n\n"
               "}  // namespace LM::edge\n");
  const bool ok = std::fclose(file) == 0;
  return ok ? 0 : 1;
}
