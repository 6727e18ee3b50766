#pragma once
// JPEG files for the rotation tests: pictures encoded by FreeImage at a given
// quality and chroma sampling, extra markers, and a reader of the segments and
// DCT coefficients (libjpeg) that the lossless turns must preserve.

#include <FreeImage.h>
#include <jpeglib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "render/shared/exif_orientation.h"
#include "render/tests/picture_fixtures.h"

namespace lumo::test {

inline std::string EncodeJpeg(FIBITMAP* dib, int flags) {
  FIMEMORY* memory = FreeImage_OpenMemory();
  std::string bytes;
  if (FreeImage_SaveToMemory(FIF_JPEG, dib, memory, flags)) {
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    bytes.assign(reinterpret_cast<const char*>(data), size);
  }
  FreeImage_CloseMemory(memory);
  FreeImage_Unload(dib);
  return bytes;
}

inline std::string Segment(unsigned char type, const std::string& payload) {
  const std::size_t length = payload.size() + 2;
  return std::string{'\xFF', static_cast<char>(type), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF)} +
         payload;
}

// An EXIF block (upright), an ICC profile block and a comment after the
// JFIF header.
inline std::string WithMarkers(const std::string& jpeg) {
  std::string icc("ICC_PROFILE\0\x01\x01", 14);
  for (int i = 0; i < 200; ++i) icc.push_back(static_cast<char>(i * 7));
  const std::string extra = Segment(0xE2, icc) + Segment(0xFE, "a comment that must survive");
  std::string out = *LM::WithJpegOrientation(jpeg, LM::kOrientationUpright);
  const std::size_t jfifEnd =
      4 + ((static_cast<unsigned char>(out[4]) << 8) | static_cast<unsigned char>(out[5]));
  return out.substr(0, jfifEnd) + extra + out.substr(jfifEnd);
}

// The APPn (other than JFIF) and comment segments before the first scan.
inline std::vector<std::pair<int, std::string>> ExtraSegments(const std::string& jpeg) {
  std::vector<std::pair<int, std::string>> out;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    const int type = static_cast<unsigned char>(jpeg[at + 1]);
    if (type == 0xDA) break;
    const std::size_t length =
        (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
    if ((type > 0xE0 && type <= 0xEF) || type == 0xFE) {
      out.emplace_back(type, jpeg.substr(at + 4, length - 2));
    }
    at += 2 + length;
  }
  return out;
}

struct ComponentBlocks {
  unsigned widthInBlocks = 0, heightInBlocks = 0;
  int h = 0, v = 0;  // sampling factors
  std::array<std::uint16_t, 64> quant{};
  std::vector<std::array<short, 64>> blocks;  // row by row
  const std::array<short, 64>& At(unsigned bx, unsigned by) const {
    return blocks[by * widthInBlocks + bx];
  }
};

struct Coefficients {
  unsigned width = 0, height = 0;
  bool progressive = false;
  std::vector<ComponentBlocks> components;
};

// Reads the DCT coefficients straight from the file, no decoding.
inline Coefficients ReadCoefficients(const std::string& jpeg) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()),
               static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
  Coefficients out;
  out.width = info.image_width;
  out.height = info.image_height;
  out.progressive = info.progressive_mode;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& comp = info.comp_info[c];
    ComponentBlocks blocks;
    blocks.widthInBlocks = comp.width_in_blocks;
    blocks.heightInBlocks = comp.height_in_blocks;
    blocks.h = comp.h_samp_factor;
    blocks.v = comp.v_samp_factor;
    for (int k = 0; k < 64; ++k) blocks.quant[k] = comp.quant_table->quantval[k];
    for (JDIMENSION row = 0; row < comp.height_in_blocks; ++row) {
      JBLOCKARRAY line = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info),
                                                      arrays[c], row, 1, FALSE);
      for (JDIMENSION col = 0; col < comp.width_in_blocks; ++col) {
        std::array<short, 64> block{};
        for (int k = 0; k < 64; ++k) block[k] = line[0][col][k];
        blocks.blocks.push_back(block);
      }
    }
    out.components.push_back(std::move(blocks));
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

inline bool operator==(const ComponentBlocks& a, const ComponentBlocks& b) {
  return a.widthInBlocks == b.widthInBlocks && a.heightInBlocks == b.heightInBlocks && a.h == b.h &&
         a.v == b.v && a.quant == b.quant && a.blocks == b.blocks;
}

// The reference quarter turn clockwise in the coefficient domain: block
// (x, y) of the turned picture is block (y, H - 1 - x) of the original,
// transposed, with the odd horizontal frequencies negated.
inline Coefficients ReferenceTurnRight(const Coefficients& in) {
  Coefficients out;
  out.width = in.height;
  out.height = in.width;
  out.progressive = in.progressive;
  for (const ComponentBlocks& src : in.components) {
    ComponentBlocks dst;
    dst.widthInBlocks = src.heightInBlocks;
    dst.heightInBlocks = src.widthInBlocks;
    dst.h = src.v;
    dst.v = src.h;
    for (int v = 0; v < 8; ++v) {
      for (int u = 0; u < 8; ++u) dst.quant[v * 8 + u] = src.quant[u * 8 + v];
    }
    for (unsigned by = 0; by < dst.heightInBlocks; ++by) {
      for (unsigned bx = 0; bx < dst.widthInBlocks; ++bx) {
        const auto& s = src.At(by, src.heightInBlocks - 1 - bx);
        std::array<short, 64> d{};
        for (int v = 0; v < 8; ++v) {
          for (int u = 0; u < 8; ++u) {
            d[v * 8 + u] = static_cast<short>((u % 2 ? -1 : 1) * s[u * 8 + v]);
          }
        }
        dst.blocks.push_back(d);
      }
    }
    out.components.push_back(std::move(dst));
  }
  return out;
}

}  // namespace lumo::test
