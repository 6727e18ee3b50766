#pragma once
// Turning a BMP, PNG, icon, netpbm or Targa file in its own stored form: its pixel bytes are
// turned as stored and every other byte of the file stays (headers, masks,
// palette, transparency, colour profile, text), so the file written back is
// the original turned and nothing else. Decoders keep neither a PNG's grey
// with alpha, 2- and 4-bit palettes and chunks, nor a BMP's alpha masks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace LM {

// Whether a file of `fileSize` bytes beginning with `head` (its headers:
// kBmpHeadBytesRead of it, or all of a smaller file) is a BMP these turners
// take: uncompressed, of 1 to 32 bits, bit fields among them.
inline constexpr std::size_t kBmpHeadBytesRead = 14 + 1024;
bool CanTurnBmpBytes(std::string_view head, std::uint64_t fileSize);

// Whether `head` (the file's first kBmpHeadBytesRead bytes, or all of a
// smaller one) begins a netpbm picture these turners take: P1 to P6. Its
// header comments are not kept.
bool CanTurnPnmBytes(std::string_view head);

// Whether `head` begins a Targa these turners take: colour-mapped, colour or
// grey, stored as it is or in run lengths, of 8 to 32 bits.
bool CanTurnTgaBytes(std::string_view head);

// The file turned clockwise by quarterTurns; none when its form is not one
// taken (a PNG: an animated one) or its bytes do not hold what its headers
// say. Throws std::bad_alloc when memory for the pixels runs out. A PNG's
// pixels are turned from where its EXIF orientation (eXIf) stands them, as
// the viewer shows them, and the tag is set upright: every other EXIF byte
// stays.
std::optional<std::string> TurnBmpBytes(std::string_view file, int quarterTurns);
std::optional<std::string> TurnPngBytes(std::string_view file, int quarterTurns);
// An icon or a cursor, every entry in its own form: a PNG entry turned as
// a PNG file is, a bitmap entry at its own depth with its palette and its
// transparency mask turned alike; a cursor's hot spot stays on its pixel.
std::optional<std::string> TurnIcoBytes(std::string_view file, int quarterTurns);
std::optional<std::string> TurnPnmBytes(std::string_view file, int quarterTurns);
std::optional<std::string> TurnTgaBytes(std::string_view file, int quarterTurns);

}  // namespace LM
