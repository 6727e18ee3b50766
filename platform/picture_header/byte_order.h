#pragma once
// Numbers as picture files store them, read from and written to their bytes:
// big-endian (PNG, SGI, Sun raster, PSD) and little-endian (BMP, PCX, Targa,
// DDS, JPEG XR, EXR). One spelling for every reader and rewriter of a file's bytes;
// the caller has checked that the bytes are there. The EXIF and TIFF
// readers choose between the two by the structure's own mark (ByteOrdered).

#include <cstdint>

namespace LM {

constexpr std::uint16_t Be16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
constexpr std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{Be16(p)} << 16 | Be16(p + 2);
}
constexpr std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
constexpr std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{Le16(p)} | std::uint32_t{Le16(p + 2)} << 16;
}
// Three bytes, as a WebP's canvas and frame fields store them.
constexpr std::uint32_t Le24(const std::uint8_t* p) { return std::uint32_t{Le16(p)} | std::uint32_t{p[2]} << 16; }
constexpr std::uint64_t Le64(const std::uint8_t* p) {
  return std::uint64_t{Le32(p)} | std::uint64_t{Le32(p + 4)} << 32;
}

// The same over text bytes (a file held in a string).
inline std::uint16_t Be16(const char* p) { return Be16(reinterpret_cast<const std::uint8_t*>(p)); }
inline std::uint32_t Be32(const char* p) { return Be32(reinterpret_cast<const std::uint8_t*>(p)); }
inline std::uint16_t Le16(const char* p) { return Le16(reinterpret_cast<const std::uint8_t*>(p)); }
inline std::uint32_t Le32(const char* p) { return Le32(reinterpret_cast<const std::uint8_t*>(p)); }
inline std::uint32_t Le24(const char* p) { return Le24(reinterpret_cast<const std::uint8_t*>(p)); }

inline void PutBe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
inline void PutBe32(std::uint8_t* p, std::uint32_t v) {
  PutBe16(p, v >> 16);
  PutBe16(p + 2, v & 0xFFFF);
}
inline void PutLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutLe24(std::uint8_t* p, std::uint32_t v) {
  PutLe16(p, v & 0xFFFF);
  p[2] = static_cast<std::uint8_t>(v >> 16);
}
inline void PutLe32(std::uint8_t* p, std::uint32_t v) {
  PutLe16(p, v & 0xFFFF);
  PutLe16(p + 2, v >> 16);
}

// The same into text bytes (a file written into a string).
inline void PutBe16(char* p, std::uint32_t v) { PutBe16(reinterpret_cast<std::uint8_t*>(p), v); }
inline void PutBe32(char* p, std::uint32_t v) { PutBe32(reinterpret_cast<std::uint8_t*>(p), v); }
inline void PutLe16(char* p, std::uint32_t v) { PutLe16(reinterpret_cast<std::uint8_t*>(p), v); }
inline void PutLe24(char* p, std::uint32_t v) { PutLe24(reinterpret_cast<std::uint8_t*>(p), v); }
inline void PutLe32(char* p, std::uint32_t v) { PutLe32(reinterpret_cast<std::uint8_t*>(p), v); }

}  // namespace LM
